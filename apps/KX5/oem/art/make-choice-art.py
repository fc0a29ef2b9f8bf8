#!/usr/bin/env python3
"""Writes the artwork of the pages where the user chooses what to recover:
the category toggles (seven states each), the brand and device icons and the
pictures of the device and review pages. Run by hand after a change; the SVG
files it writes are committed.

    python3 apps/KX5/oem/art/make-choice-art.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ACCENT, HOVER, PUSHED, DISABLED = "#2A6F97", "#3A85B0", "#1F5573", "#B8C4CE"
TEXT, SECONDARY, BORDER = "#1F2B36", "#5B6B7A", "#C9D4DE"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def stroke(colour, width=2):
    return (f'fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"')


def icon(kind, colour):
    """A 24 x 24 line icon."""
    s = stroke(colour)
    if kind == "image":
        return (f'<rect x="2" y="4" width="20" height="16" rx="2" {s}/><circle cx="8" cy="9.5" r="1.8" {s}/>'
                f'<path d="M3 18l6-6 4 4 3-3 5 5" {s}/>')
    if kind == "video":
        return f'<rect x="2" y="6" width="14" height="12" rx="2" {s}/><path d="M16 10.5l6-3.5v10l-6-3.5z" {s}/>'
    if kind == "audio":
        return (f'<path d="M9 18V5l11-2v13" {s}/><circle cx="6.5" cy="18" r="2.5" {s}/>'
                f'<circle cx="17.5" cy="16" r="2.5" {s}/>')
    if kind == "other":
        return (f'<path d="M6 2.5h8l5 5v13a1.5 1.5 0 0 1-1.5 1.5h-11.5a1.5 1.5 0 0 1-1.5-1.5v-16.5a1.5 1.5 0 0 1 1.5-1.5z" {s}/>'
                f'<path d="M14 2.5v5h5" {s}/><line x1="8" y1="13" x2="16" y2="13" {s}/><line x1="8" y1="17" x2="14" y2="17" {s}/>')
    if kind == "camera":
        return (f'<path d="M3 8.5a1.5 1.5 0 0 1 1.5-1.5h3l2-3h5l2 3h3a1.5 1.5 0 0 1 1.5 1.5v10a1.5 1.5 0 0 1-1.5 1.5h-15a1.5 1.5 0 0 1-1.5-1.5z" {s}/>'
                f'<circle cx="12" cy="13" r="3.8" {s}/>')
    if kind == "disk":
        return (f'<rect x="2" y="6" width="20" height="12" rx="2" {s}/><line x1="2" y1="13" x2="22" y2="13" {s}/>'
                f'<circle cx="18" cy="15.5" r="0.9" fill="{colour}"/>')
    if kind == "volume":
        return (f'<rect x="2" y="6" width="20" height="12" rx="2" {s}/><line x1="6" y1="10" x2="13" y2="10" {s}/>'
                f'<line x1="6" y1="14" x2="10" y2="14" {s}/><circle cx="18" cy="12" r="1.6" {s}/>')
    if kind == "card":
        return (f'<path d="M7 2.5h7.5l4.5 4.5v13a1.5 1.5 0 0 1-1.5 1.5h-10.5a1.5 1.5 0 0 1-1.5-1.5v-16a1.5 1.5 0 0 1 1.5-1.5z" {s}/>'
                f'<line x1="9" y1="5.5" x2="9" y2="8.5" {s}/><line x1="12" y1="5.5" x2="12" y2="8.5" {s}/>'
                f'<line x1="15" y1="7" x2="15" y2="8.5" {s}/>')
    if kind == "imagefile":
        return (f'<path d="M6 2.5h8l5 5v13a1.5 1.5 0 0 1-1.5 1.5h-11.5a1.5 1.5 0 0 1-1.5-1.5v-16.5a1.5 1.5 0 0 1 1.5-1.5z" {s}/>'
                f'<path d="M14 2.5v5h5" {s}/><rect x="8" y="12" width="8" height="6" rx="1" {s}/>')
    if kind == "open":
        return (f'<path d="M3 19V6a1.5 1.5 0 0 1 1.5-1.5h4l2 2h8a1.5 1.5 0 0 1 1.5 1.5v2" {s}/>'
                f'<path d="M3 19l3-8h16l-3 8z" {s}/>')
    if kind == "save":
        return (f'<rect x="3" y="15" width="18" height="5" rx="1.5" {s}/><line x1="12" y1="3" x2="12" y2="12" {s}/>'
                f'<path d="M8 8.5l4 4 4-4" {s}/>')
    if kind == "cancel":
        return f'<circle cx="12" cy="12" r="9" {s}/><path d="M8.5 8.5l7 7M15.5 8.5l-7 7" {s}/>'
    if kind == "folder":
        return f'<path d="M3 19V6a1.5 1.5 0 0 1 1.5-1.5h4l2 2h9a1.5 1.5 0 0 1 1.5 1.5v11a1.5 1.5 0 0 1-1.5 1.5h-15a1.5 1.5 0 0 1-1.5-1.5z" {s}/>'
    if kind == "search":
        return f'<circle cx="10.5" cy="10.5" r="6.5" {s}/><line x1="15.5" y1="15.5" x2="21" y2="21" {s}/>'
    if kind == "info":
        return (f'<circle cx="12" cy="12" r="10" {s}/><line x1="12" y1="11" x2="12" y2="17" {s}/>'
                f'<circle cx="12" cy="7.3" r="1.2" fill="{colour}"/>')
    raise ValueError(kind)


def placed(kind, colour, x, y, scale=1.0):
    return f'<g transform="translate({x} {y}) scale({scale})">{icon(kind, colour)}</g>'


# Category toggles: 92 x 76, an icon on a card; down is the accent card with a tick.
TOGGLE_W, TOGGLE_H = 92, 76
TOGGLE_STATES = {
    "up-normal": ("#FFFFFF", BORDER, SECONDARY, False),
    "up-hover": ("#EAF2F8", ACCENT, ACCENT, False),
    "up-pushing": ("#D5E6F2", PUSHED, PUSHED, False),
    "down-normal": (ACCENT, PUSHED, "#FFFFFF", True),
    "down-hover": (HOVER, PUSHED, "#FFFFFF", True),
    "down-pushing": (PUSHED, "#163F56", "#FFFFFF", True),
    "disabled": ("#EEF2F5", BORDER, DISABLED, False),
}


def toggle(kind, state):
    fill, edge, colour, tick = TOGGLE_STATES[state]
    body = (f'<rect x="0.5" y="1.5" width="{TOGGLE_W - 1}" height="{TOGGLE_H - 2}" rx="6" fill="{edge}"/>'
            f'<rect x="0.5" y="0.5" width="{TOGGLE_W - 1}" height="{TOGGLE_H - 2}" rx="6" fill="{fill}" '
            f'stroke="{edge}" stroke-width="1"/>')
    body += placed(kind, colour, TOGGLE_W / 2 - 21, TOGGLE_H / 2 - 22, 1.75)
    if tick:
        body += (f'<circle cx="{TOGGLE_W - 13}" cy="12" r="7" fill="#FFFFFF"/>'
                 f'<path d="M{TOGGLE_W - 16.5} 12l2.5 2.5 4.5-4.5" {stroke(ACCENT)}/>')
    else:
        body += f'<circle cx="{TOGGLE_W - 13}" cy="12" r="6.5" fill="none" stroke="{edge}" stroke-width="1"/>'
    return svg(TOGGLE_W, TOGGLE_H, body)


def list_icon(kind):
    """A 40 x 40 icon of a list row: a round tile with a line icon."""
    return svg(40, 40, f'<circle cx="20" cy="20" r="19" fill="#EAF2F8"/>' + placed(kind, ACCENT, 8, 8))


def brand_icon(initial):
    body = (f'<circle cx="20" cy="20" r="19" fill="#EAF2F8"/>' + placed("camera", ACCENT, 8, 7) +
            f'<circle cx="31" cy="31" r="8" fill="{ACCENT}"/>'
            f'<text x="31" y="34.5" font-family="DejaVu Sans" font-size="10" font-weight="bold" '
            f'text-anchor="middle" fill="#FFFFFF">{initial}</text>')
    return svg(40, 40, body)


def push_button(kind, state):
    """A 48 x 48 secondary push button with an icon (open file, save image, folder)."""
    fills = {"normal": "#FFFFFF", "hover": "#EAF2F8", "pushed": "#D5E6F2", "disabled": "#EEF2F5"}
    edges = {"normal": ACCENT, "hover": ACCENT, "pushed": PUSHED, "disabled": DISABLED}
    body = (f'<rect x="0.5" y="1.5" width="47" height="46" rx="5" fill="{edges[state]}"/>'
            f'<rect x="0.5" y="0.5" width="47" height="46" rx="5" fill="{fills[state]}" stroke="{edges[state]}"/>'
            + placed(kind, edges[state], 12, 11))
    return svg(48, 48, body)


def picture(kind, size=64):
    """A page picture: a large line icon on a soft disc."""
    r = size / 2
    return svg(size, size, f'<circle cx="{r}" cy="{r}" r="{r - 1}" fill="#E3EDF5"/>' +
               placed(kind, ACCENT, r - 12 * size / 48, r - 12 * size / 48, size / 48))


def small_picture(kind):
    return svg(24, 24, icon(kind, SECONDARY))


def write(name, text):
    with open(os.path.join(HERE, name), "w") as out:
        out.write(text)


def main():
    for kind in ("image", "video", "audio", "other"):
        for state in TOGGLE_STATES:
            write(f"category-{kind}-{state}.svg", toggle(kind, state))
    for initial in "CFKNOPS":
        write(f"brand-{initial.lower()}.svg", brand_icon(initial))
    write("brand-any.svg", list_icon("camera"))
    for kind in ("disk", "volume", "card", "imagefile"):
        write(f"device-{kind}.svg", list_icon(kind))
    for kind in ("open", "save", "folder", "cancel"):
        for state in ("normal", "hover", "pushed", "disabled"):
            write(f"button-{kind}-{state}.svg", push_button(kind, state))
    write("picture-device.svg", picture("disk"))
    write("picture-info.svg", small_picture("info"))
    write("picture-review.svg", picture("search"))
    write("picture-folder.svg", small_picture("folder"))
    for kind in ("image", "video", "audio", "other"):
        write(f"review-{kind}.svg", svg(24, 24, icon(kind, ACCENT)))


if __name__ == "__main__":
    main()
