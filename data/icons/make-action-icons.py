#!/usr/bin/env python3
"""Writes Tavora's own action icons (data/icons/actions/*.svg) and the
resource file that compiles them into the program (data/icons/tavora_icons.qrc).

Every icon is drawn on a 16 x 16 grid from a few shapes (page, picture,
badge, arrow) in one small palette, so that the set looks alike and stays
clear at 16 pixels. Run it after changing a drawing; the SVG files it writes
are committed, so the build does not need Python.
"""
import os

K = "#2e3436"   # outline, text
W = "#ffffff"   # paper
B = "#3465a4"   # selection, arrows
L = "#9cc3ea"   # sky, light selection
G = "#4e9a06"   # hills, add
R = "#cc0000"   # remove, stop
Y = "#e9b80a"   # folder, star, pencil
S = "#babdb6"   # grey body of devices

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "actions")


def rect(x, y, w, h, fill=W, stroke=K, extra=""):
    return (f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" '
            f'fill="{fill}" stroke="{stroke}" {extra}/>')


def box(x, y, w, h, fill):
    """A filled rectangle without outline."""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}"/>'


def line(x1, y1, x2, y2, color=K, width=1, extra=""):
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{color}" '
            f'stroke-width="{width}" {extra}/>')


def path(d, fill="none", stroke=K, width=1, extra="", cap="round"):
    return (f'<path d="{d}" fill="{fill}" stroke="{stroke}" stroke-width="{width}" '
            f'stroke-linejoin="round" stroke-linecap="{cap}" {extra}/>')


def poly(points, fill, stroke="none"):
    pts = " ".join(f"{x},{y}" for x, y in points)
    return f'<polygon points="{pts}" fill="{fill}" stroke="{stroke}" stroke-linejoin="round"/>'


def page(x, y, w, h, fill=W, stroke=K):
    """A sheet of paper with a folded top right corner."""
    f = 3 if min(w, h) >= 8 else 2
    x0, y0, x1, y1 = x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5
    d = f"M{x0},{y0} H{x1 - f} L{x1},{y0 + f} V{y1} H{x0} Z"
    fold = f"M{x1 - f},{y0} V{y0 + f} H{x1}"
    return path(d, fill, stroke) + path(fold, "none", stroke)


def sheet(x, y, w, h, fill=W, stroke=K):
    return rect(x, y, w, h, fill, stroke)


def picture(x, y, w, h):
    """A photograph: sky, a sun and green hills in a dark frame."""
    hills = [(x + 1, y + h - 1), (x + 1, y + h - 2), (x + w * 0.38, y + h * 0.42),
             (x + w * 0.62, y + h * 0.72), (x + w * 0.78, y + h * 0.55),
             (x + w - 1, y + h - 2), (x + w - 1, y + h - 1)]
    out = rect(x, y, w, h, L) + poly(hills, G)
    if w >= 9 and h >= 7:
        out += f'<circle cx="{x + w * 0.72}" cy="{y + h * 0.3}" r="{max(1.0, w / 10)}" fill="{W}"/>'
    return out


def textlines(x, y, w, n, gap=2, color=K):
    out = ""
    for i in range(n):
        ww = w if i < n - 1 or n == 1 else max(2, w - 3)
        out += line(x, y + i * gap + 0.5, x + ww, y + i * gap + 0.5, color)
    return out


def plus(cx=12, cy=12, color=G):
    """The add badge: a cross with a white halo, bottom right."""
    d = f"M{cx - 3},{cy} H{cx + 3} M{cx},{cy - 3} V{cy + 3}"
    return path(d, stroke=W, width=4.5, cap="square") + path(d, stroke=color, width=2, cap="butt")


def minus(cx=12, cy=12, color=R):
    d = f"M{cx - 3},{cy} H{cx + 3}"
    return path(d, stroke=W, width=4.5, cap="square") + path(d, stroke=color, width=2, cap="butt")


def cross(cx=12, cy=12, r=2.5, color=R):
    d = f"M{cx - r},{cy - r} L{cx + r},{cy + r} M{cx + r},{cy - r} L{cx - r},{cy + r}"
    return path(d, stroke=W, width=4.5) + path(d, stroke=color, width=2)


def arrow_right(x, y, length, color=G):
    """A thick arrow pointing right, tail at (x, y)."""
    d = f"M{x},{y} H{x + length - 2}"
    head = [(x + length - 3, y - 3), (x + length, y), (x + length - 3, y + 3)]
    return (path(d, stroke=W, width=4.5) + poly([(p[0], p[1]) for p in head], W, W) +
            path(d, stroke=color, width=2, cap="butt") + poly(head, color))


def star(cx, cy, r, fill=Y):
    import math
    pts = []
    for i in range(10):
        a = math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((round(cx + rr * math.cos(a), 2), round(cy - rr * math.sin(a), 2)))
    return poly(pts, fill, K)


def folder(x, y, w, h):
    d = (f"M{x + 0.5},{y + 2.5} V{y + h - 0.5} H{x + w - 0.5} V{y + 2.5} H{x + 6.5} "
         f"L{x + 5},{y + 0.5} H{x + 0.5} Z")
    return path(d, Y, K) + line(x + 1, y + 4.5, x + w - 1, y + 4.5, W)


def floppy(x, y, s=14):
    k = s / 14
    return (rect(x, y, s, s, B) + box(x + 3 * k, y + 1, 8 * k, 5 * k, W) +
            box(x + 8 * k, y + 2, 2 * k, 3 * k, K) + box(x + 3 * k, y + 9 * k, 8 * k, s - 9 * k - 1, W))


def printer(x=0, y=0):
    return (rect(x + 4, y + 1, 8, 6) +                       # paper in
            rect(x + 1, y + 6, 14, 7, S) +                   # body
            rect(x + 4, y + 10, 8, 5) +                      # paper out
            box(x + 12, y + 8, 1, 1, G))


def gear(cx, cy, r):
    out = ""
    for a in (0, 45, 90, 135):
        out += (f'<rect x="{cx - 1.5}" y="{cy - r}" width="3" height="{2 * r}" fill="{K}" '
                f'transform="rotate({a} {cx} {cy})"/>')
    out += f'<circle cx="{cx}" cy="{cy}" r="{r - 1.5}" fill="{S}" stroke="{K}"/>'
    out += f'<circle cx="{cx}" cy="{cy}" r="{max(1.0, r / 3)}" fill="{W}" stroke="{K}"/>'
    return out


def curved(d, color=B, head=None):
    out = path(d, stroke=color, width=2)
    if head:
        out += poly(head, color)
    return out


def cells(x, y, w, h, across, down, fill=L, gap=1):
    cw = (w - gap * (across + 1)) / across
    ch = (h - gap * (down + 1)) / down
    out = ""
    for i in range(across):
        for j in range(down):
            out += box(round(x + gap + i * (cw + gap), 2), round(y + gap + j * (ch + gap), 2),
                       round(cw, 2), round(ch, 2), fill)
    return out


def item_squares(states):
    """Four items on a page; states: top left, top right, bottom left, bottom right."""
    out = sheet(0, 0, 16, 16)
    for (x, y), on in zip([(2, 2), (9, 2), (2, 9), (9, 9)], states):
        out += rect(x, y, 5, 5, B if on else W, B if on else K)
    return out


def two_pages(left, right, extra=""):
    out = ""
    for x, on in ((0, left), (8, right)):
        out += page(x, 2, 8, 12, L if on else W, B if on else K)
    return out + extra


ICONS = {}


def icon(name):
    def deco(fn):
        ICONS[name] = fn()
        return fn
    return deco


# --- Documents and files -------------------------------------------------
ICONS["document-new"] = page(2, 0, 12, 16) + plus(11, 11)
ICONS["document-open"] = folder(0, 2, 16, 12) + path("M3.5,13.5 L5.5,7.5 H15.5 L13.5,13.5 Z", Y, K)
ICONS["document-save"] = floppy(1, 1)
ICONS["document-save-as"] = floppy(0, 0, 12) + path("M9,15 L15,9", stroke=Y, width=2.5) + path("M9,15 L10,14", stroke=K, width=2)
ICONS["document-print"] = printer()
ICONS["print-setup"] = page(1, 0, 10, 13) + textlines(3, 5, 5, 3) + gear(12, 12, 4)
ICONS["application-exit"] = (rect(1, 1, 9, 14, S) + box(8, 7, 1, 2, K) +
                             arrow_right(6, 8, 10, R))
ICONS["process-stop"] = (poly([(5, 0.5), (11, 0.5), (15.5, 5), (15.5, 11), (11, 15.5), (5, 15.5),
                               (0.5, 11), (0.5, 5)], R, K) + box(3.5, 6.5, 9, 3, W))

# --- Undo, selection -----------------------------------------------------
ICONS["edit-undo"] = curved("M4,7 H10 A4,4 0 0 1 10,15 H6", B, [(1, 7), (6, 2.5), (6, 11.5)])
ICONS["edit-redo"] = curved("M12,7 H6 A4,4 0 0 0 6,15 H10", B, [(15, 7), (10, 2.5), (10, 11.5)])
ICONS["select-all-items"] = item_squares([1, 1, 1, 1])
ICONS["select-no-items"] = item_squares([0, 0, 0, 0])
ICONS["select-invert-items"] = item_squares([1, 0, 0, 1])
ICONS["select-visible-items"] = (item_squares([1, 1, 0, 0]) +
                                 rect(0, 0, 16, 9, "none", B, 'stroke-dasharray="2,1"'))
ICONS["select-all-pages"] = two_pages(1, 1)
ICONS["select-no-pages"] = two_pages(0, 0)
ICONS["select-invert-pages"] = two_pages(1, 0, path("M5,15.5 H11", stroke=B, width=1) +
                                         poly([(11, 13.5), (14, 15.5), (11, 17.5)], B))
ICONS["select-visible-pages"] = (page(0, 3, 6, 10, L, B) + page(6, 3, 6, 10, L, B) +
                                 page(12, 3, 5, 10) +
                                 rect(0, 1, 13, 14, "none", K, 'stroke-dasharray="2,1"'))

# --- Inserting -----------------------------------------------------------
ICONS["insert-image"] = picture(0, 1, 14, 11) + plus(12, 12)
ICONS["text-box"] = rect(0, 2, 14, 11, W, B, 'stroke-dasharray="2,1"') + textlines(3, 5, 8, 3)
ICONS["insert-text"] = ICONS["text-box"] + plus(12, 12)
ICONS["scanner"] = (path("M1.5,5.5 L13.5,1.5", stroke=K, width=1) +
                    rect(0, 6, 16, 8, S) + box(2, 8, 12, 2, L) + box(12, 11, 2, 1, G))
ICONS["camera-photo"] = (rect(0, 4, 16, 11, S) + rect(4, 2, 5, 3, S) +
                         f'<circle cx="8" cy="9.5" r="3.5" fill="{L}" stroke="{K}"/>' +
                         f'<circle cx="8" cy="9.5" r="1.3" fill="{B}"/>' + box(12, 6, 2, 1, W))
ICONS["camera-thumbnails"] = (sheet(0, 0, 13, 13) + cells(1, 1, 11, 11, 3, 3, L) +
                              rect(7, 8, 9, 7, S) + f'<circle cx="11.5" cy="11.5" r="2" fill="{L}" stroke="{K}"/>')

# --- View ----------------------------------------------------------------
ICONS["browser-pane"] = (rect(0, 1, 16, 14) + box(1, 2, 14, 2, S) + line(6.5, 4, 6.5, 14) +
                         box(2, 5, 3, 3, L) + box(2, 9, 3, 3, L) + textlines(8, 6, 6, 4))
ICONS["view-large-icons"] = "".join(rect(x, y, 7, 7, L) for x in (0, 9) for y in (0, 9))
ICONS["view-small-icons"] = "".join(rect(x, y, 4, 4, L) for x in (0, 6, 12) for y in (0, 6, 12))
ICONS["view-icon-info"] = "".join(rect(0, y, 6, 6, L) + textlines(8, y + 1, 8, 2, 3) for y in (0, 9))
ICONS["view-file-names"] = textlines(1, 2, 14, 6, 2.4) + box(0, 1, 1, 15, W)
ICONS["show-layout"] = (page(1, 0, 14, 16) +
                        rect(3, 3, 10, 5, "none", B, 'stroke-dasharray="2,1"') +
                        rect(3, 9, 4, 5, "none", B, 'stroke-dasharray="2,1"') +
                        rect(9, 9, 4, 5, "none", B, 'stroke-dasharray="2,1"'))
ICONS["toolbars"] = rect(0, 1, 16, 14) + box(1, 2, 14, 3, S) + box(2, 3, 2, 1, B) + box(5, 3, 2, 1, B) + box(8, 3, 2, 1, B)
ICONS["preferences-system"] = gear(8, 8, 7.5)
ICONS["statistics"] = (line(1, 15.5, 16, 15.5) + rect(2, 8, 3, 8, B) + rect(6, 3, 3, 13, G) +
                       rect(10, 6, 3, 10, Y))

# --- Browser -------------------------------------------------------------
ICONS["add-image"] = picture(0, 1, 12, 10) + arrow_right(6, 13, 10)
ICONS["add-image-text"] = picture(0, 0, 12, 8) + textlines(1, 9, 8, 1) + arrow_right(6, 13, 10)
ICONS["add-all-images"] = picture(4, 0, 11, 8) + picture(2, 2, 11, 8) + picture(0, 4, 11, 8) + arrow_right(6, 13, 10)
ICONS["add-all-images-text"] = (picture(3, 0, 10, 7) + picture(0, 2, 10, 7) + textlines(0, 10, 7, 1) +
                                arrow_right(6, 13, 10))
ICONS["favorites"] = star(8, 8.5, 8)
ICONS["add-favorite"] = star(7, 7.5, 7) + plus(12, 12)
ICONS["remove-favorite"] = star(7, 7.5, 7) + minus(12, 12)
ICONS["folder"] = folder(0, 2, 16, 12)
ICONS["view-refresh"] = (curved("M13,6 A5.5,5.5 0 0 0 3,5", B, [(1, 2), (5.5, 7), (0.5, 7.5)]) +
                         curved("M3,10 A5.5,5.5 0 0 0 13,11", B, [(15, 14), (10.5, 9), (15.5, 8.5)]))
ICONS["drive"] = rect(0, 4, 16, 9, S) + line(2, 10.5, 9, 10.5) + box(12, 10, 2, 1, G)

# --- Items ---------------------------------------------------------------
ICONS["attach-text"] = picture(1, 0, 14, 10) + rect(1, 11, 14, 5, W, B) + line(4, 13.5, 12, 13.5)
ICONS["edit-text"] = (rect(0, 1, 13, 14) + textlines(2, 4, 8, 4, 3) +
                      path("M7.5,14.5 L15,7", stroke=K, width=3.5) + path("M7.5,14.5 L15,7", stroke=Y, width=2) +
                      poly([(6, 16), (6.5, 13.5), (8.5, 15.5)], K))
ICONS["object-rotate-left"] = (page(6, 5, 9, 11) +
                               curved("M10,2.5 A6,6 0 0 0 3,8 V9", B, [(0, 9), (3, 13), (6, 9)]))
ICONS["object-rotate-right"] = (page(1, 5, 9, 11) +
                                curved("M6,2.5 A6,6 0 0 1 13,8 V9", B, [(10, 9), (13, 13), (16, 9)]))
ICONS["object-flip"] = (page(5, 4, 7, 9) +
                       curved("M3,10.5 A5.5,5.5 0 1 1 9,14", B, [(9, 11), (5.5, 14), (9, 17)]))
ICONS["centre-horizontally"] = (sheet(0, 0, 16, 16) + rect(5, 4, 6, 8, L, B) +
                                path("M1.5,8 H4 M12,8 H14.5", stroke=B) + line(8, 1, 8, 15, K, 1, 'stroke-dasharray="1,1"'))
ICONS["centre-vertically"] = (sheet(0, 0, 16, 16) + rect(4, 5, 8, 6, L, B) +
                              path("M8,1.5 V4 M8,12 V14.5", stroke=B) + line(1, 8, 15, 8, K, 1, 'stroke-dasharray="1,1"'))
ICONS["centre-in-page"] = (sheet(0, 0, 16, 16) + rect(5, 5, 6, 6, L, B) +
                           path("M1.5,8 H4 M12,8 H14.5 M8,1.5 V4 M8,12 V14.5", stroke=B))
ICONS["fit-width"] = (sheet(0, 0, 16, 16) + rect(1, 5, 14, 6, L, B) +
                      path("M3,8 H13", stroke=K) + poly([(3, 6), (1.5, 8), (3, 10)], K) + poly([(13, 6), (14.5, 8), (13, 10)], K))
ICONS["fit-height"] = (sheet(0, 0, 16, 16) + rect(5, 1, 6, 14, L, B) +
                       path("M8,3 V13", stroke=K) + poly([(6, 3), (8, 1.5), (10, 3)], K) + poly([(6, 13), (8, 14.5), (10, 13)], K))
ICONS["fit-page"] = (sheet(0, 0, 16, 16) + rect(1, 1, 14, 14, L, B) +
                     path("M4,4 L12,12 M12,4 L4,12", stroke=K) +
                     poly([(3, 3), (6, 3), (3, 6)], K) + poly([(13, 13), (10, 13), (13, 10)], K) +
                     poly([(13, 3), (13, 6), (10, 3)], K) + poly([(3, 13), (3, 10), (6, 13)], K))
ICONS["fit-size"] = (rect(0, 0, 10, 10, W, K, 'stroke-dasharray="2,1"') + rect(0, 0, 7, 7, L, B) +
                     path("M8,8 L14,14", stroke=K) + poly([(15.5, 15.5), (11, 14.5), (14.5, 11)], K))
ICONS["custom-size"] = (rect(0, 0, 9, 9, L, B) +
                        path("M1,15.5 L15.5,1", stroke=K, width=5) + path("M1,15.5 L15.5,1", stroke=Y, width=3) +
                        path("M5,11.5 L6.5,13 M8,8.5 L9.5,10 M11,5.5 L12.5,7", stroke=K))
ICONS["edit-delete"] = cross(8, 8, 5.5)
ICONS["remove-pages"] = page(1, 0, 11, 14) + cross(11, 11, 3)

# --- Pages ---------------------------------------------------------------
ICONS["portrait"] = page(2, 0, 12, 16) + picture(4, 4, 8, 7)
ICONS["landscape"] = sheet(0, 2, 16, 12) + picture(2, 4, 12, 8)
ICONS["single-sheet"] = picture(1, 0, 14, 16)
ICONS["multiple-sheets"] = (picture(0, 0, 16, 16) + line(8, 0, 8, 16, W, 1.5) + line(0, 8, 16, 8, W, 1.5))
ICONS["manual-layout"] = (page(0, 0, 13, 16) + picture(2, 3, 7, 5) +
                          poly([(8, 7), (8, 15), (10, 13), (12, 16.5), (13.5, 15.5), (11.5, 12.5), (14.5, 12.5)], W, K))
ICONS["auto-layout"] = page(1, 0, 14, 16) + cells(2, 2, 11, 12, 2, 2, B, 1)
ICONS["default-size"] = page(1, 0, 14, 16) + cells(2, 2, 11, 12, 1, 3, G, 1)
ICONS["thumbnails"] = page(1, 0, 14, 16) + cells(2, 3, 11, 11, 3, 3, L, 1)
ICONS["save-layout"] = (page(0, 0, 12, 15) + cells(1, 2, 9, 11, 2, 2, B, 1) + floppy(8, 8, 8))
ICONS["show-one-page"] = page(3, 0, 10, 16) + textlines(5, 5, 6, 4)
ICONS["show-pages"] = "".join(page(x, y, 7, 7) for x in (0, 9) for y in (0, 9))
ICONS["go-jump"] = (page(6, 3, 10, 13, L, B) + curved("M1,14 V9 A5,5 0 0 1 6,4", B) +
                    poly([(10, 4), (6.5, 0.5), (6.5, 7.5)], B))
ICONS["go-previous"] = poly([(11, 2), (11, 14), (4, 8)], B, K)
ICONS["go-next"] = poly([(5, 2), (5, 14), (12, 8)], B, K)
ICONS["go-first"] = poly([(13, 2), (13, 14), (6, 8)], B, K) + rect(2, 2, 3, 12, B)
ICONS["go-last"] = poly([(3, 2), (3, 14), (10, 8)], B, K) + rect(11, 2, 3, 12, B)

# --- Help and wizards ----------------------------------------------------
ICONS["help-contents"] = (path("M8,3 C6,1.5 3,1.5 0.5,2.5 V14 C3,13 6,13 8,14.5 C10,13 13,13 15.5,14 V2.5 C13,1.5 10,1.5 8,3 Z", W, K) +
                          line(8, 3, 8, 14.5, K) + textlines(2, 5, 4, 3, 2.5, B) + textlines(10, 5, 4, 3, 2.5, B))
ICONS["quickstart"] = (f'<circle cx="8" cy="8" r="7.5" fill="{G}" stroke="{K}"/>' +
                       poly([(6, 4), (12, 8), (6, 12)], W))
ICONS["tutorials"] = (path("M8,3 C6,1.5 3,1.5 0.5,2.5 V14 C3,13 6,13 8,14.5 C10,13 13,13 15.5,14 V2.5 C13,1.5 10,1.5 8,3 Z", L, K) +
                      line(8, 3, 8, 14.5, K) + picture(9, 4, 6, 5) + textlines(2, 5, 4, 3, 2.5))
ICONS["help-about"] = (f'<circle cx="8" cy="8" r="7.5" fill="{B}" stroke="{K}"/>' +
                       box(7, 7, 2, 6, W) + box(7, 3, 2, 2, W))
ICONS["wizard"] = (path("M1.5,14.5 L10,6", stroke=K, width=3) + path("M1.5,14.5 L10,6", stroke=S, width=1.5) +
                   star(12, 4, 4) + box(5, 2, 1, 1, Y) + box(14, 10, 1, 1, Y))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith(".svg") and name[:-4] not in ICONS:
            os.remove(os.path.join(OUT, name))
    for name, body in sorted(ICONS.items()):
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">\n'
               f"<!-- Tavora action icon: {name} -->\n{body}\n</svg>\n")
        with open(os.path.join(OUT, name + ".svg"), "w") as f:
            f.write(svg)
    with open(os.path.join(HERE, "tavora_icons.qrc"), "w") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/icons">\n')
        for name in sorted(ICONS):
            f.write(f'  <file alias="{name}.svg">actions/{name}.svg</file>\n')
        # The program's own icon, for its windows.
        f.write('  <file alias="tavora.svg">hicolor/scalable/apps/tavora.svg</file>\n')
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
