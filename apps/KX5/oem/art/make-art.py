#!/usr/bin/env python3
"""Writes the recovery program's own artwork as SVG sources (the build renders
them through kxoem's svg values). Run by hand after a change; the SVG files
it writes are committed.

    python3 apps/KX5/oem/art/make-art.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ACCENT, HOVER, PUSHED, DISABLED = "#2A6F97", "#3A85B0", "#1F5573", "#B8C4CE"
TEXT, SECONDARY, BORDER = "#1F2B36", "#5B6B7A", "#C9D4DE"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def line_icon(kind, colour):
    """A 24 x 24 line icon centred in a 40 x 40 box (2px strokes, round caps)."""
    s = f'fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
    g = '<g transform="translate(8 8)">{}</g>'
    if kind == "options":
        teeth = "".join(
            f'<line x1="12" y1="2.5" x2="12" y2="5.5" transform="rotate({a} 12 12)" {s}/>' for a in range(0, 360, 45))
        return g.format(f'<circle cx="12" cy="12" r="6" {s}/><circle cx="12" cy="12" r="2.2" {s}/>{teeth}')
    if kind == "about":
        return g.format(f'<circle cx="12" cy="12" r="10" {s}/><line x1="12" y1="11" x2="12" y2="17" {s}/>'
                        f'<circle cx="12" cy="7.3" r="1.2" fill="{colour}"/>')
    if kind == "help":
        return g.format(f'<circle cx="12" cy="12" r="10" {s}/>'
                        f'<path d="M9.2 9.2a2.9 2.9 0 1 1 4.3 2.5c-1 .6-1.5 1.2-1.5 2.4" {s}/>'
                        f'<circle cx="12" cy="17.3" r="1.2" fill="{colour}"/>')
    if kind == "card":
        return g.format(f'<path d="M7 2.5h7.5l4.5 4.5v13a1.5 1.5 0 0 1-1.5 1.5h-10.5a1.5 1.5 0 0 1-1.5-1.5v-16a1.5 1.5 0 0 1 1.5-1.5z" {s}/>'
                        f'<line x1="9" y1="5.5" x2="9" y2="8.5" {s}/><line x1="12" y1="5.5" x2="12" y2="8.5" {s}/>'
                        f'<line x1="15" y1="7" x2="15" y2="8.5" {s}/><path d="M9 15l2 2 4-4" {s}/>')
    raise ValueError(kind)


def top_button(kind, state):
    fills = {"normal": "none", "hover": "#EAF2F8", "pushed": "#D5E6F2", "disabled": "none"}
    colours = {"normal": ACCENT, "hover": ACCENT, "pushed": PUSHED, "disabled": DISABLED}
    back = "" if fills[state] == "none" else f'<rect x="0.5" y="0.5" width="39" height="39" rx="5" fill="{fills[state]}"/>'
    return svg(40, 40, back + line_icon(kind, colours[state]))


def arrow_button(direction, state):
    fills = {"normal": ACCENT, "hover": HOVER, "pushed": PUSHED, "disabled": DISABLED}
    arrow = "M15 11l7 7-7 7" if direction == "next" else "M21 11l-7 7 7 7"
    body = (f'<circle cx="18" cy="18.5" r="17" fill="#00000022"/>'
            f'<circle cx="18" cy="18" r="17" fill="{fills[state]}"/>'
            f'<path d="{arrow}" fill="none" stroke="#FFFFFF" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(36, 37, body)


def emblem(size, stroke):
    """The program's mark: a card with a magnifier, in the accent colour."""
    k = size / 128
    return (f'<g transform="scale({k})">'
            f'<rect x="18" y="14" width="66" height="88" rx="9" fill="#FFFFFF" stroke="{ACCENT}" stroke-width="{stroke}"/>'
            f'<path d="M30 14v16M42 14v16M54 14v16M66 14v12" stroke="{ACCENT}" stroke-width="{stroke}" stroke-linecap="round"/>'
            f'<rect x="30" y="48" width="40" height="30" rx="4" fill="#EAF2F8"/>'
            f'<path d="M33 74l11-12 8 8 6-6 9 10" fill="none" stroke="{ACCENT}" stroke-width="{stroke * 0.7}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>'
            f'<circle cx="86" cy="82" r="20" fill="#FFFFFF" fill-opacity="0.9" stroke="{PUSHED}" stroke-width="{stroke}"/>'
            f'<path d="M100 96l16 16" stroke="{PUSHED}" stroke-width="{stroke * 1.6}" stroke-linecap="round"/>'
            f'<path d="M78 82l6 6 10-12" fill="none" stroke="#2E8B57" stroke-width="{stroke}" stroke-linecap="round" '
            f'stroke-linejoin="round"/></g>')


def splash():
    body = ('<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#F5F8FB"/><stop offset="1" stop-color="#E3EAF1"/></linearGradient></defs>'
            f'<rect x="0.5" y="0.5" width="479" height="279" fill="url(#bg)" stroke="{BORDER}"/>'
            f'<rect x="0" y="0" width="480" height="6" fill="{ACCENT}"/>'
            f'<g transform="translate(36 70)">{emblem(140, 6)}</g>'
            f'<text x="200" y="128" font-family="DejaVu Sans" font-size="30" font-weight="bold" fill="{TEXT}">KX5</text>'
            f'<text x="200" y="160" font-family="DejaVu Sans" font-size="16" fill="{ACCENT}">File recovery</text>'
            f'<text x="200" y="186" font-family="DejaVu Sans" font-size="12" fill="{SECONDARY}">Photos, video, audio and documents</text>'
            f'<text x="200" y="246" font-family="DejaVu Sans" font-size="11" fill="{SECONDARY}">Starting…</text>')
    return svg(480, 280, body)


def step_badge():
    return svg(72, 72, f'<circle cx="36" cy="36" r="33" fill="{ACCENT}"/>'
                       f'<circle cx="36" cy="36" r="29" fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="1.5"/>')


def main():
    files = {
        "splash": splash(),
        "logo": svg(140, 140, f'<g transform="translate(2 6)">{emblem(136, 5)}</g>'),
        "icon": svg(48, 48, emblem(48, 7)),
        "step": step_badge(),
    }
    for kind in ("options", "about", "help", "card"):
        for state in ("normal", "hover", "pushed", "disabled"):
            files[f"button-{kind}-{state}"] = top_button(kind, state)
    for direction in ("previous", "next"):
        for state in ("normal", "hover", "pushed", "disabled"):
            files[f"button-{direction}-{state}"] = arrow_button(direction, state)
    for name, text in files.items():
        source = os.path.join(HERE, name + ".svg")
        with open(source, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
