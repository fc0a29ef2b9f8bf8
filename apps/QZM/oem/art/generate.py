#!/usr/bin/env python3
"""Writes the card program's own artwork as SVG files beside this script:
the command buttons of the main window (four states each), the device icons
and the operation icons. Run it after changing a drawing; its output is
committed."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ACCENT = "#2A6F97"
GREY = "#5B6B7A"
BORDER = "#C9D4DE"

# Line icons on a 24 x 24 grid, 2 px strokes with round caps.
ICONS = {
    "options": '<circle cx="12" cy="12" r="3.2"/>'
               '<path d="M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1"/>',
    "diagnostics": '<path d="M3 13h4l2.5-6 4 11 2.5-5H21"/>',
    "benchmark": '<path d="M4 17a8 8 0 1 1 16 0"/><path d="M12 17l4-6"/><circle cx="12" cy="17" r="1.2"/>',
    "repair": '<path d="M14.5 5.5a4 4 0 0 0 4.9 4.9l-8.9 8.9a2 2 0 0 1-2.8-2.8l8.9-8.9a4 4 0 0 0-2.1-2.1z"/>',
    "report": '<path d="M6 3h9l4 4v14H6z"/><path d="M15 3v4h4M9 12h7M9 16h7"/>',
    "rescan": '<path d="M19 12a7 7 0 1 1-2.1-5"/><path d="M19 4v4h-4"/>',
    "help": '<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7"/><path d="M12 17h.01"/>',
    "about": '<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5h.01"/>',
    "exit": '<path d="M14 4H6v16h8"/><path d="M11 12h9M17 9l3 3-3 3"/>',
    "start": '<path d="M8 5.5v13l10.5-6.5z"/>',
    "cancel": '<rect x="6.5" y="6.5" width="11" height="11" rx="1.5"/>',
}

# Button states: (fill, border, icon colour).
STATES = {
    "normal": ("#FFFFFF", BORDER, ACCENT),
    "hover": ("#EAF2F8", ACCENT, "#3A85B0"),
    "pushed": ("#D7E6F0", "#1F5573", "#1F5573"),
    "disabled": ("#EEF2F5", "#D5DDE4", "#B8C4CE"),
}


def button(name, state, size=44):
    fill, border, ink = STATES[state]
    offset = (size - 24) / 2
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">\n'
            f'  <rect x="0.5" y="0.5" width="{size - 1}" height="{size - 1}" rx="5" fill="{fill}" stroke="{border}"/>\n'
            f'  <path d="M5.5 {size - 1.5}h{size - 11}" stroke="{border}" stroke-opacity="0.6"/>\n'
            f'  <g transform="translate({offset} {offset})" fill="none" stroke="{ink}" stroke-width="2" '
            f'stroke-linecap="round" stroke-linejoin="round">{ICONS[name]}</g>\n'
            '</svg>\n')


# Device pictures, 36 x 36, and operation pictures, 28 x 28.
DEVICES = {
    "device-card": '<path d="M10 4h12l6 6v20a2 2 0 0 1-2 2H10a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z" fill="#EAF2F8"/>'
                   '<path d="M13 8v5M17 8v5M21 8v5"/>',
    "device-disk": '<rect x="5" y="8" width="26" height="20" rx="3" fill="#EAF2F8"/><path d="M9 22h8"/>'
                   '<circle cx="26" cy="22" r="1.5"/>',
    "device-image": '<rect x="7" y="5" width="22" height="26" rx="3" fill="#EAF2F8"/>'
                    '<circle cx="18" cy="18" r="6"/><circle cx="18" cy="18" r="1.5"/>',
    "device-volume": '<path d="M6 11l12-5 12 5-12 5z" fill="#EAF2F8"/><path d="M6 17l12 5 12-5M6 23l12 5 12-5"/>',
}
OPERATIONS = {
    "op-read": '<rect x="4" y="4" width="14" height="20" rx="2"/><path d="M14 14h11M21 10l4 4-4 4"/>',
    "op-write": '<rect x="10" y="4" width="14" height="20" rx="2"/><path d="M3 14h11M10 10l4 4-4 4"/>',
    "op-backup": '<path d="M5 20a5 5 0 0 1 1-9.9A7 7 0 0 1 19.5 9 4.5 4.5 0 0 1 22 20z"/><path d="M14 23v-9M10.5 17.5L14 14l3.5 3.5"/>',
    "op-repair": '<path d="M16.5 5.5a4 4 0 0 0 4.9 4.9l-8.9 8.9a2 2 0 0 1-2.8-2.8l8.9-8.9a4 4 0 0 0-2.1-2.1z"/>',
}


def picture(body, size, colour):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">\n'
            f'  <g fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" '
            f'stroke-linejoin="round">{body}</g>\n</svg>\n')


# The wizards' logos, 96 x 96: the command's icon large on a light card.
LOGOS = {"wizard-benchmark": "benchmark", "wizard-diagnostics": "diagnostics", "wizard-repair": "repair"}


def logo(icon, size=96):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">\n'
            f'  <rect x="0.5" y="0.5" width="{size - 1}" height="{size - 1}" rx="10" fill="#EAF2F8" stroke="{BORDER}"/>\n'
            f'  <g transform="translate(18 18) scale(2.5)" fill="none" stroke="{ACCENT}" stroke-width="1.1" '
            f'stroke-linecap="round" stroke-linejoin="round">{ICONS[icon]}</g>\n'
            '</svg>\n')


def write(name, text):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as out:
        out.write(text)


for icon in ICONS:
    for state in STATES:
        write(f"button-{icon}-{state}.svg", button(icon, state))
for name, body in DEVICES.items():
    write(f"{name}.svg", picture(body, 36, ACCENT))
for name, body in OPERATIONS.items():
    write(f"{name}.svg", picture(body, 28, ACCENT if "write" not in name and "repair" not in name else GREY))
for name, icon in LOGOS.items():
    write(f"{name}.svg", logo(icon))
