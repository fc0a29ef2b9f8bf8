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


def round_button(kind, state):
    """Pause, resume and stop of the scan page: a round accent button with a white sign."""
    fills = {"normal": ACCENT, "hover": HOVER, "pushed": PUSHED, "disabled": DISABLED}
    sign = {
        "pause": '<rect x="14" y="12" width="4" height="14" rx="1.2" fill="#FFFFFF"/>'
                 '<rect x="22" y="12" width="4" height="14" rx="1.2" fill="#FFFFFF"/>',
        "resume": '<path d="M16 11.5v15l11.5-7.5z" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="1.5" stroke-linejoin="round"/>',
        "stop": '<rect x="13" y="12" width="14" height="14" rx="2" fill="#FFFFFF"/>',
    }[kind]
    colour = "#EEF2F5" if state == "disabled" else "#FFFFFF"
    body = (f'<circle cx="20" cy="20.5" r="18" fill="#00000022"/>'
            f'<circle cx="20" cy="19.5" r="18" fill="{fills[state]}"/>' + sign.replace("#FFFFFF", colour))
    return svg(40, 40, body)


def strip_button(direction, state):
    """The thumbnail strip's scroll buttons: a tall flat key with a chevron."""
    fills = {"normal": "#FFFFFF", "hover": "#EAF2F8", "pushed": "#D5E6F2", "disabled": "#F1F4F7"}
    strokes = {"normal": ACCENT, "hover": ACCENT, "pushed": PUSHED, "disabled": DISABLED}
    arrow = "M14 40l-6 8 6 8" if direction == "left" else "M10 40l6 8-6 8"
    body = (f'<rect x="0.5" y="0.5" width="23" height="95" rx="5" fill="{fills[state]}" stroke="{BORDER}"/>'
            f'<path d="{arrow}" fill="none" stroke="{strokes[state]}" stroke-width="2.5" stroke-linecap="round" '
            f'stroke-linejoin="round"/>')
    return svg(24, 96, body)


def check_box(checked, hover):
    edge = HOVER if hover else ACCENT
    if checked:
        body = (f'<rect x="1.5" y="1.5" width="15" height="15" rx="3" fill="{edge}" stroke="#FFFFFF" stroke-width="1"/>'
                '<path d="M5 9.5l2.8 2.8 5-5.6" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" '
                'stroke-linejoin="round"/>')
    else:
        fill = "#EAF2F8" if hover else "#FFFFFF"
        body = f'<rect x="1.5" y="1.5" width="15" height="15" rx="3" fill="{fill}" stroke="{edge}" stroke-width="1.5"/>'
    return svg(18, 18, body)


def category_icon(category, colour):
    """A 40 x 40 line icon of a file category, 2px strokes with round caps."""
    s = f'fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
    if category == "Image":
        return (f'<rect x="4" y="8" width="32" height="24" rx="3" {s}/><circle cx="13" cy="16" r="3" {s}/>'
                f'<path d="M6 30l10-10 7 7 4-4 7 7" {s}/>')
    if category == "Video":
        return (f'<rect x="4" y="10" width="24" height="20" rx="3" {s}/><path d="M28 17l8-5v16l-8-5" {s}/>')
    if category == "Audio":
        return (f'<path d="M15 28V9l17-4v19" {s}/><circle cx="11" cy="28" r="4" {s}/><circle cx="28" cy="24" r="4" {s}/>')
    if category == "Archive":
        return (f'<rect x="6" y="6" width="28" height="28" rx="3" {s}/><path d="M20 6v4M20 12v4M20 18v4" {s}/>'
                f'<rect x="17" y="24" width="6" height="5" rx="1" {s}/>')
    # Text, Document, Other and the generic one: a sheet with lines.
    lines = "" if category == "Generic" else f'<path d="M13 19h14M13 24h14M13 29h9" {s}/>'
    return (f'<path d="M10 4h14l7 7v25H10z" {s}/><path d="M24 4v7h7" {s}/>' + lines)


def placeholder(kind, category):
    """Shown while a find's thumbnail or preview is made, failed or is not possible (120 x 90)."""
    colour = SECONDARY if kind != "Generating" else ACCENT
    badge = ""
    if kind == "Generating":
        badge = "".join(f'<circle cx="{48 + 12 * i}" cy="76" r="2.5" fill="{ACCENT}" fill-opacity="{0.4 + 0.3 * i}"/>'
                        for i in range(3))
    elif kind == "Failed":
        badge = ('<circle cx="78" cy="56" r="9" fill="#B23A3A"/>'
                 '<path d="M74.5 52.5l7 7M81.5 52.5l-7 7" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round"/>')
    else:
        badge = ('<circle cx="78" cy="56" r="9" fill="#FFFFFF" stroke="#5B6B7A" stroke-width="2"/>'
                 '<path d="M72 62l12-12" stroke="#5B6B7A" stroke-width="2" stroke-linecap="round"/>')
    body = (f'<rect x="0.5" y="0.5" width="119" height="89" fill="#F5F8FB" stroke="{BORDER}"/>'
            f'<g transform="translate(40 18)">{category_icon(category, colour)}</g>' + badge)
    return svg(120, 90, body)


def disc(cx, cy, r, stroke, colour, rim_fill="#FFFFFF"):
    """A disc drawn as line art: rim, hub and a short reflection arc."""
    line = f'stroke="{colour}" stroke-width="{stroke}" stroke-linecap="round"'
    s = 'fill="none" ' + line
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{rim_fill}" {line}/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r * 0.28:.1f}" {s}/>'
            f'<path d="M{cx - r * 0.62:.1f} {cy - r * 0.18:.1f}a{r * 0.65:.1f} {r * 0.65:.1f} 0 0 1 '
            f'{r * 0.44:.1f} {-r * 0.44:.1f}" {s}/>')


def action_icon(kind, colour):
    """The completed page's 32 x 32 action signs, drawn at (16, 16) in a 64 x 64 button."""
    s = f'fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
    if kind == "open":
        return (f'<path d="M3 9a2 2 0 0 1 2-2h7l3 3h12a2 2 0 0 1 2 2v13a2 2 0 0 1-2 2h-22a2 2 0 0 1-2-2z" {s}/>'
                f'<path d="M3 14h26" {s}/><path d="M17 23v-6m-3 3l3-3 3 3" {s}/>')
    if kind == "restart":
        return (f'<path d="M26 16a10 10 0 1 1-3-7.1" {s}/><path d="M24 3v6h-6" {s}/>')
    if kind == "burn":
        return disc(16, 16, 13, 2, colour, "none")
    raise ValueError(kind)


def action_button(kind, state):
    """A 64 x 64 card with a line sign: white, accent border and sign, flat darker bottom edge."""
    fills = {"normal": "#FFFFFF", "hover": "#EAF2F8", "pushed": "#D5E6F2", "disabled": "#F1F4F7"}
    colours = {"normal": ACCENT, "hover": ACCENT, "pushed": PUSHED, "disabled": DISABLED}
    body = (f'<rect x="1" y="2" width="62" height="61" rx="6" fill="{BORDER}"/>'
            f'<rect x="1" y="1" width="62" height="60" rx="6" fill="{fills[state]}" stroke="{colours[state]}"/>'
            f'<g transform="translate(16 15)">{action_icon(kind, colours[state])}</g>')
    return svg(64, 64, body)


def burn_button(kind, state):
    """Start and Cancel of the burn window: the round buttons of the scan page's family."""
    fills = {"normal": ACCENT, "hover": HOVER, "pushed": PUSHED, "disabled": DISABLED}
    if kind == "cancel":
        fills = {"normal": "#8796A4", "hover": "#9AA8B5", "pushed": "#5B6B7A", "disabled": DISABLED}
    colour = "#EEF2F5" if state == "disabled" else "#FFFFFF"
    sign = {
        "start": f'<circle cx="20" cy="19.5" r="8" fill="none" stroke="{colour}" stroke-width="2"/>'
                 f'<circle cx="20" cy="19.5" r="2.2" fill="{colour}"/>',
        "cancel": f'<path d="M14.5 14l11 11M25.5 14l-11 11" stroke="{colour}" stroke-width="2.6" stroke-linecap="round"/>',
    }[kind]
    body = (f'<circle cx="20" cy="20.5" r="18" fill="#00000022"/>'
            f'<circle cx="20" cy="19.5" r="18" fill="{fills[state]}"/>' + sign)
    return svg(40, 40, body)


def recorder_icon():
    """The recorder row's 32 x 32 icon: a drive with its tray and a disc."""
    return svg(32, 32, f'<rect x="2" y="17" width="28" height="11" rx="2.5" fill="#FFFFFF" stroke="{SECONDARY}" '
                       f'stroke-width="2"/><path d="M7 22.5h9" stroke="{SECONDARY}" stroke-width="2" stroke-linecap="round"/>'
                       f'<circle cx="25" cy="22.5" r="1.3" fill="#2E8B57"/>' + disc(16, 10, 8, 2, ACCENT))


def burn_image():
    """The burn window's picture: a disc over a small stack of files."""
    files = "".join(
        f'<path d="M{x} {y}h18l7 7v25h-25z" fill="#FFFFFF" stroke="{SECONDARY}" stroke-width="2" stroke-linejoin="round"/>'
        for x, y in ((14, 50), (24, 44)))
    return svg(72, 96, files + disc(42, 30, 24, 2.5, ACCENT))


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
    for kind in ("pause", "resume", "stop"):
        for state in ("normal", "hover", "pushed", "disabled"):
            files[f"button-{kind}-{state}"] = round_button(kind, state)
    for direction in ("left", "right"):
        for state in ("normal", "hover", "pushed", "disabled"):
            files[f"strip-{direction}-{state}"] = strip_button(direction, state)
    for checked in (False, True):
        for hover in (False, True):
            files[f"check-{'on' if checked else 'off'}{'-hover' if hover else ''}"] = check_box(checked, hover)
    for kind in ("Failed", "Generating", "Unsupported"):
        for category in ("Generic", "Image", "Video", "Audio", "Document", "Archive"):
            files[f"placeholder-{kind.lower()}-{category.lower()}"] = placeholder(kind, category)
    for kind in ("open", "restart", "burn"):
        name = "openfolder" if kind == "open" else kind  # "button-open" is the device page's
        for state in ("normal", "hover", "pushed", "disabled"):
            files[f"button-{name}-{state}"] = action_button(kind, state)
    for kind in ("start", "cancel"):
        for state in ("normal", "hover", "pushed", "disabled"):
            files[f"button-burn-{kind}-{state}"] = burn_button(kind, state)
    files["recorder"] = recorder_icon()
    files["burn-image"] = burn_image()
    for name, text in files.items():
        source = os.path.join(HERE, name + ".svg")
        with open(source, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
