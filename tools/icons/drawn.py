"""Simple outline drawings for the icons that have no source in the icon sets.

Each drawing is SVG markup on a 24-unit grid: lines are strokes (1.5 units, round ends) and
solid parts are fills; the converter turns the strokes into filled outlines.
"""

import math


def S(d, w=1.5):
    return f'<path d="{d}" fill="none" stroke="#000" stroke-width="{w}" stroke-linecap="round" stroke-linejoin="round"/>'


def F(d):
    return f'<path d="{d}" fill="#000"/>'


def circle(cx, cy, r, fill=False, w=1.5):
    if fill:
        return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#000"/>'
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#000" stroke-width="{w}"/>'


def ellipse(cx, cy, rx, ry, fill=False, w=1.5):
    if fill:
        return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="#000"/>'
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="none" stroke="#000" stroke-width="{w}"/>'


def rect(x, y, w, h, rx=0, fill=False, sw=1.5):
    if fill:
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="#000"/>'
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="none" stroke="#000" stroke-width="{sw}" stroke-linejoin="round"/>'


def line(x1, y1, x2, y2, w=1.5):
    return S(f"M{x1} {y1}L{x2} {y2}", w)


def lines(*pts, w=1.5, close=False):
    d = "M" + "L".join(f"{x} {y}" for x, y in pts) + ("Z" if close else "")
    return S(d, w)


def g(*parts):
    return "".join(parts)


# ---------------------------------------------------------------------------------------------
# Drums

def drum_side(cx, top, w, h, lugs=4, rim=True, legs=False, ry=None):
    """A drum seen from the side and a little above: top ellipse, shell, bottom arc, lugs."""
    ry = ry if ry is not None else w * 0.18
    x0, x1, bottom = cx - w / 2, cx + w / 2, top + h
    parts = [ellipse(cx, top, w / 2, ry),
             S(f"M{x0} {top}L{x0} {bottom}A{w / 2} {ry} 0 0 0 {x1} {bottom}L{x1} {top}")]
    if rim:
        parts.append(S(f"M{x0} {bottom - 1.2}A{w / 2} {ry} 0 0 0 {x1} {bottom - 1.2}", 1))
    for i in range(1, lugs + 1):
        x = x0 + w * i / (lugs + 1)
        parts.append(line(x, top + ry * 0.9 + 0.6, x, bottom + ry * 0.8 - 0.8, 1))
    if legs:
        parts.append(lines((x0 + 1, bottom + ry), (x0 - 1, 22.5), w=1.2))
        parts.append(lines((x1 - 1, bottom + ry), (x1 + 1, 22.5), w=1.2))
    return g(*parts)


def drum_front(cx, cy, r, ring=True, logo=False, lugs=8):
    parts = [circle(cx, cy, r)]
    if ring:
        parts.append(circle(cx, cy, r - 1.8, w=1))
    if logo:
        parts.append(circle(cx, cy, r * 0.35, fill=True))
    for i in range(lugs):
        a = 2 * math.pi * i / lugs
        parts.append(circle(round(cx + (r + 0.9) * math.cos(a), 3), round(cy + (r + 0.9) * math.sin(a), 3), 0.7, fill=True))
    return g(*parts)


def stick(x1, y1, x2, y2, w=1.3, tip=0.9):
    return g(line(x1, y1, x2, y2, w), circle(x2, y2, tip, fill=True))


def cymbal(cx, cy, w, tilt=0.0, bell=True, stand=True, lift=0.0):
    """A cymbal as a flat lens with a bell, on a stand."""
    hw = w / 2
    a = math.radians(tilt)
    dx, dy = hw * math.cos(a), hw * math.sin(a)
    parts = [S(f"M{cx - dx:.2f} {cy - dy:.2f}Q{cx:.2f} {cy - 2.4 - lift:.2f} {cx + dx:.2f} {cy + dy:.2f}"
               f"Q{cx:.2f} {cy + 0.8:.2f} {cx - dx:.2f} {cy - dy:.2f}Z")]
    if bell:
        parts.append(ellipse(cx, cy - 1.4 - lift / 2, 1.6, 0.9, fill=True))
    if stand:
        parts.append(line(cx, cy + 0.6, cx, 22, 1.2))
        parts.append(lines((cx - 3, 22.5), (cx, 19), (cx + 3, 22.5), w=1.2))
    return g(*parts)


def hihat(cx=12, top=7, gap=1.5, w=16, stand=True, tilt=0):
    parts = [cymbal(cx, top, w, tilt=-tilt, stand=False),
             cymbal(cx, top + gap + 1.5, w, tilt=tilt, bell=False, stand=False)]
    if stand:
        parts.append(line(cx, 3, cx, 22, 1.2))
        parts.append(lines((cx - 4, 22.5), (cx, 18.5), (cx + 4, 22.5), w=1.2))
    return g(*parts)


def conga(cx, top, h, wtop, wmid, wbot, stand=False):
    """A tall tapered hand drum."""
    ry = wtop * 0.16
    b = top + h
    d = (f"M{cx - wtop / 2} {top}C{cx - wmid / 2 - 0.5} {top + h * 0.35} {cx - wmid / 2} {top + h * 0.6} {cx - wbot / 2} {b}"
         f"L{cx + wbot / 2} {b}C{cx + wmid / 2} {top + h * 0.6} {cx + wmid / 2 + 0.5} {top + h * 0.35} {cx + wtop / 2} {top}")
    parts = [ellipse(cx, top, wtop / 2, ry), S(d), line(cx - wmid / 2 + 0.3, top + h * 0.45, cx + wmid / 2 - 0.3, top + h * 0.45, 1)]
    if stand:
        parts.append(lines((cx - wbot / 2, b), (cx - wbot / 2 - 1.5, 22.5), w=1.2))
        parts.append(lines((cx + wbot / 2, b), (cx + wbot / 2 + 1.5, 22.5), w=1.2))
    return g(*parts)


def goblet(cx, top, h, wtop, waist, wfoot, ropes=True):
    """A goblet drum (djembe, darbuka): a bowl narrowing to a waist and a foot."""
    ry = wtop * 0.15
    b = top + h
    bowl = top + h * 0.45
    d = (f"M{cx - wtop / 2} {top}C{cx - wtop / 2} {bowl} {cx - waist / 2} {bowl} {cx - waist / 2} {bowl + h * 0.12}"
         f"L{cx - wfoot / 2} {b}L{cx + wfoot / 2} {b}L{cx + waist / 2} {bowl + h * 0.12}"
         f"C{cx + waist / 2} {bowl} {cx + wtop / 2} {bowl} {cx + wtop / 2} {top}")
    parts = [ellipse(cx, top, wtop / 2, ry), S(d)]
    if ropes:
        for i in range(3):
            x = cx - wtop / 2 + wtop * (i + 1) / 4
            parts.append(line(x, top + ry + 0.4, cx + (x - cx) * 0.35, bowl + 0.5, 0.9))
    return g(*parts)


def timpani(cx, top, w, depth, legs=3, pedal=False, rim=True):
    ry = w * 0.14
    parts = [ellipse(cx, top, w / 2, ry),
             S(f"M{cx - w / 2} {top}C{cx - w / 2} {top + depth} {cx + w / 2} {top + depth} {cx + w / 2} {top}")]
    if rim:
        parts.append(S(f"M{cx - w / 2 + 0.3} {top + 1.5}A{w / 2} {ry} 0 0 0 {cx + w / 2 - 0.3} {top + 1.5}", 1))
    low = top + depth * 0.75
    if legs >= 2:
        parts.append(line(cx - w * 0.3, low - 1, cx - w * 0.42, 22.5, 1.2))
        parts.append(line(cx + w * 0.3, low - 1, cx + w * 0.42, 22.5, 1.2))
    if legs >= 3:
        parts.append(line(cx, low, cx, 22.5, 1.2))
    if pedal:
        parts.append(rect(cx + 1, 21, 4, 1.5, 0.5, fill=True))
    return g(*parts)


# ---------------------------------------------------------------------------------------------
# Strings

def body_figure8(cx, cy, r1, r2, gap):
    """A waisted body: lower bout radius r1 at cy, upper bout radius r2 above it."""
    up = cy - gap
    return S(f"M{cx} {cy + r1}A{r1} {r1} 0 0 1 {cx - r1 * 0.55} {cy - r1 * 0.83}"
             f"A{r2} {r2} 0 1 1 {cx + r1 * 0.55} {cy - r1 * 0.83}A{r1} {r1} 0 0 1 {cx} {cy + r1}Z"
             if gap <= 0 else
             f"M{cx} {cy + r1}A{r1} {r1} 0 0 1 {cx - r1 * 0.8} {cy - r1 * 0.6}"
             f"Q{cx - r2 * 0.4} {(cy + up) / 2} {cx - r2 * 0.9} {up + r2 * 0.3}"
             f"A{r2} {r2} 0 0 1 {cx + r2 * 0.9} {up + r2 * 0.3}"
             f"Q{cx + r2 * 0.4} {(cy + up) / 2} {cx + r1 * 0.8} {cy - r1 * 0.6}"
             f"A{r1} {r1} 0 0 1 {cx} {cy + r1}Z")


def guitar(angle=-40, r1=4.6, r2=3.4, gap=5.0, neck=9.0, hole=True, head="box", strings=False, cut=False):
    cx, cy = 0, 0
    parts = [body_figure8(cx, cy, r1, r2, gap)]
    top = cy - gap - r2
    parts.append(rect(-0.9, top - neck, 1.8, neck + 0.6, 0.3))
    if head == "box":
        parts.append(rect(-1.5, top - neck - 3, 3, 3, 0.8, fill=True))
    elif head == "angled":
        parts.append(F(f"M-1 {top - neck}L1.8 {top - neck - 3}L0.3 {top - neck - 3.8}L-1.4 {top - neck - 0.5}Z"))
    elif head == "scroll":
        parts.append(circle(0, top - neck - 1.6, 1.4))
    elif head == "bent":
        parts.append(F(f"M-0.9 {top - neck + 0.2}L-2.8 {top - neck - 2.5}L-1.3 {top - neck - 3.2}L0.9 {top - neck}Z"))
    if hole:
        parts.append(circle(cx, cy - gap * 0.35, 1.1, fill=True))
    else:
        parts.append(rect(-1.6, cy + 0.8, 3.2, 0.9, 0.3, fill=True))
    if strings:
        parts.append(line(-0.4, top - neck, -0.4, cy + 1, 0.5))
        parts.append(line(0.4, top - neck, 0.4, cy + 1, 0.5))
    if cut:
        parts.append(circle(r1 * 0.5, cy - gap + 0.4, 0.6, fill=True))
    return f'<g transform="translate(12 12.5) rotate({angle})">' + g(*parts) + "</g>"


def pear_body(angle, w, h, neck, head="bent", hole=True, rosette=False, frets=0):
    parts = [S(f"M0 {h / 2}C{-w} {h / 2} {-w * 0.7} {-h / 2} 0 {-h / 2}C{w * 0.7} {-h / 2} {w} {h / 2} 0 {h / 2}Z")]
    parts.append(rect(-0.8, -h / 2 - neck, 1.6, neck + 0.4, 0.3))
    top = -h / 2 - neck
    if head == "bent":
        parts.append(F(f"M-0.8 {top + 0.2}L-3 {top - 2.4}L-1.6 {top - 3.2}L0.8 {top}Z"))
    elif head == "straight":
        parts.append(rect(-1.3, top - 3, 2.6, 3, 0.6, fill=True))
    elif head == "knob":
        parts.append(circle(0, top - 1.3, 1.2, fill=True))
    if hole:
        parts.append(circle(0, 0, 1.2 if not rosette else 1.6, fill=not rosette))
        if rosette:
            parts.append(circle(0, 0, 0.6, fill=True))
    for i in range(frets):
        y = -h / 2 - neck + (i + 1) * neck / (frets + 1)
        parts.append(line(-0.8, y, 0.8, y, 0.6))
    return f'<g transform="translate(12 13) rotate({angle})">' + g(*parts) + "</g>"


def banjo(angle, r, neck, resonator=False, head="box"):
    parts = [circle(0, 4, r), circle(0, 4, r - 1.6 if resonator else r - 0.9, w=1)]
    parts.append(rect(-0.8, 4 - r - neck, 1.6, neck + 0.4, 0.3))
    if head == "box":
        parts.append(rect(-1.4, 4 - r - neck - 3, 2.8, 3, 0.7, fill=True))
    else:
        parts.append(F(f"M-0.8 {4 - r - neck}L-2.5 {4 - r - neck - 2.8}L0.8 {4 - r - neck - 3}L0.8 {4 - r - neck}Z"))
    parts.append(rect(-1.5, 4 + r * 0.35, 3, 0.9, 0.3, fill=True))
    return f'<g transform="translate(12 11) rotate({angle})">' + g(*parts) + "</g>"


def electric(angle, shape):
    """Solid-body guitars drawn around the origin, neck pointing up."""
    bodies = {
        "strat": "M-4.5 7C-6 5-6 2-4 1C-5 -1-4.5 -3-3 -3.5C-2 -2-1 -1.5 0 -1.5C1.5 -1.5 2 -4 3.5 -4C5 -3 4 0 4.2 1C6 2.5 6 5.5 4.5 7C2.5 8.5-2.5 8.5-4.5 7Z",
        "lespaul": "M-4.8 6.5C-6 4-5 1.5-3.8 0.5C-4.5 -1.5-3.5 -3.5-1.5 -3.5C0 -3.5 0.5 -2.5 1.2 -2.8C2 -1.5 3 -1 3.5 0.5C5.5 1.5 6 4.5 4.5 6.8C2.5 8.8-2.5 8.8-4.8 6.5Z",
        "flyingv": "M-1.2 -2.5L-6.5 8.5L-4.2 9.2L0 3L4.2 9.2L6.5 8.5L1.2 -2.5Z",
        "bass": "M-4 7.5C-5.5 5-5.5 2-3.5 1C-4.5 -1.5-4 -4.5-2.5 -5C-1.5 -3-0.5 -2 0.5 -2C2 -2 2.5 -3.5 3.8 -3.5C4.5 -1 3.8 0.5 3.6 1.2C5.6 2.5 5.5 5.5 4 7.5C2 9-2 9-4 7.5Z",
        "classic": "M-4.5 6.5C-6.2 3.5-5 0.5-3.5 0C-4.6 -2-3.6 -4-1.6 -4C-0.2 -4 0.3 -3 1.6 -3C3.6 -3 4.6 -1 3.5 0C5 0.5 6.2 3.5 4.5 6.5C2.5 8.6-2.5 8.6-4.5 6.5Z",
    }
    neck = 10 if shape != "bass" else 11.5
    top = -2 - neck
    parts = [S(bodies[shape]), rect(-0.8, top, 1.6, neck + 1, 0.3)]
    if shape == "bass":
        parts.append(F(f"M-0.8 {top}L-1.8 {top - 3.2}L1.2 {top - 3.6}L0.8 {top}Z"))
        parts.append(rect(-2, 3, 4, 1, 0.4, fill=True))
    elif shape == "flyingv":
        parts.append(F(f"M-0.8 {top}L-2.2 {top - 2.8}L2.2 {top - 2.8}L0.8 {top}Z"))
        parts.append(rect(-1.6, 2.5, 3.2, 0.9, 0.3, fill=True))
    else:
        parts.append(F(f"M-0.8 {top}L-1.4 {top - 3}L1.6 {top - 3.4}L0.8 {top}Z"))
        parts.append(rect(-2, 2, 4, 0.9, 0.3, fill=True))
        parts.append(rect(-2, 4, 4, 0.9, 0.3, fill=True))
    if shape == "classic":
        parts.append(circle(2.8, 5.5, 0.6, fill=True))
        parts.append(circle(-2.8, 5.5, 0.6, fill=True))
    return f'<g transform="translate(12 12.5) rotate({angle}) scale(0.95)">' + g(*parts) + "</g>"


def bowed(angle, scale, endpin=True, f_holes=True):
    body = ("M0 8.5C-3.5 8.5-4.5 6.5-4 4.5C-3.6 3-2.2 2.8-2.2 1.6C-2.2 0.5-3.6 0.2-3.6 -2"
            "C-3.6 -4.5-1.5 -5 0 -5C1.5 -5 3.6 -4.5 3.6 -2C3.6 0.2 2.2 0.5 2.2 1.6C2.2 2.8 3.6 3 4 4.5"
            "C4.5 6.5 3.5 8.5 0 8.5Z")
    parts = [S(body), rect(-0.7, -11, 1.4, 7, 0.3), circle(0, -12, 1.1, fill=True)]
    if f_holes:
        parts.append(S("M-1.6 0.5Q-1.2 2.5-1.8 4.5", 0.8))
        parts.append(S("M1.6 0.5Q1.2 2.5 1.8 4.5", 0.8))
    parts.append(rect(-1.4, 5.5, 2.8, 0.8, 0.3, fill=True))
    if endpin:
        parts.append(line(0, 8.5, 0, 11, 1))
    return f'<g transform="translate(12 12) rotate({angle}) scale({scale})">' + g(*parts) + "</g>"


# ---------------------------------------------------------------------------------------------
# Keys, meters and machines

def keyboard(x, y, w, h, white=8, blacks=(1, 2, 4, 5, 6), panel=0.0, knobs=0, stand=False):
    parts = [rect(x, y, w, h, 1)]
    ky = y + panel
    kh = h - panel
    step = w / white
    for i in range(1, white):
        parts.append(line(x + i * step, ky + kh * 0.55, x + i * step, y + h, 0.8))
    for b in blacks:
        parts.append(rect(x + b * step - step * 0.3, ky, step * 0.6, kh * 0.55, 0.2, fill=True))
    if panel:
        parts.append(line(x, ky, x + w, ky, 1))
        for i in range(knobs):
            parts.append(circle(x + 1.6 + i * 2.4, y + panel / 2, 0.7, fill=True))
    if stand:
        parts.append(lines((x + 2, y + h), (x + w - 2, 22.5), w=1.2))
        parts.append(lines((x + w - 2, y + h), (x + 2, 22.5), w=1.2))
    return g(*parts)


def bars(x, bottom, width, heights, gap=0.8, cells=0, cell=1.4):
    parts = []
    n = len(heights)
    bw = (width - gap * (n - 1)) / n
    for i, h in enumerate(heights):
        bx = x + i * (bw + gap)
        if cells:
            k = int(h / cell)
            for j in range(k):
                parts.append(rect(round(bx, 2), round(bottom - (j + 1) * cell + 0.2, 2), round(bw, 2), round(cell - 0.45, 2), 0.15, fill=True))
        else:
            parts.append(rect(round(bx, 2), round(bottom - h, 2), round(bw, 2), round(h, 2), 0.3, fill=True))
    return g(*parts)


def wave(x0, x1, cy, amp, cycles, step=0.25, fn=math.sin, w=1.5, seed=None):
    pts = []
    n = int((x1 - x0) / step)
    for i in range(n + 1):
        x = x0 + i * step
        t = (x - x0) / (x1 - x0)
        env = math.sin(math.pi * t)
        pts.append((round(x, 2), round(cy - amp * env * fn(2 * math.pi * cycles * t), 2)))
    return lines(*pts, w=w)


def dots(x0, x1, cy, amp, cycles, n, r=0.6):
    parts = []
    for i in range(n + 1):
        t = i / n
        x = x0 + (x1 - x0) * t
        y = cy - amp * math.sin(math.pi * t) * math.sin(2 * math.pi * cycles * t)
        parts.append(circle(round(x, 2), round(y, 2), r, fill=True))
    return g(*parts)


def knob(cx, cy, r, pointer=45):
    a = math.radians(pointer - 90)
    return g(circle(cx, cy, r, w=1.1), line(cx, cy, round(cx + r * 0.8 * math.cos(a), 2), round(cy + r * 0.8 * math.sin(a), 2), 1))


def fader(x, y0, y1, pos):
    return g(line(x, y0, x, y1, 0.9), rect(x - 1, pos - 0.6, 2, 1.2, 0.3, fill=True))


def platter(cx, cy, r, arm=True, grooves=1):
    parts = [circle(cx, cy, r), circle(cx, cy, 0.9, fill=True)]
    for i in range(grooves):
        parts.append(circle(cx, cy, r * (0.45 + 0.2 * i), w=0.7))
    if arm:
        parts.append(lines((cx + r + 1.2, cy - r), (cx + r + 1.2, cy + 1), (cx + 1.8, cy + r * 0.55), w=1.1))
    return g(*parts)


def person(cx, top, s=1.0, hair=None):
    """Head and shoulders, optionally with long hair or dreadlocks."""
    hr = 2.4 * s
    hy = top + hr
    parts = [circle(cx, hy, hr),
             S(f"M{cx - 5 * s} {22.5}C{cx - 5 * s} {hy + 4 * s} {cx - 2 * s} {hy + 3.2 * s} {cx} {hy + 3.2 * s}"
               f"C{cx + 2 * s} {hy + 3.2 * s} {cx + 5 * s} {hy + 4 * s} {cx + 5 * s} {22.5}Z")]
    if hair == "long":
        parts.append(S(f"M{cx - hr} {hy}C{cx - hr - 0.6} {hy + 3} {cx - hr - 0.2} {hy + 4} {cx - hr + 0.6} {hy + 4.5}", 1.1))
        parts.append(S(f"M{cx + hr} {hy}C{cx + hr + 0.6} {hy + 3} {cx + hr + 0.2} {hy + 4} {cx + hr - 0.6} {hy + 4.5}", 1.1))
    elif hair == "dreads":
        for dx in (-hr, -hr * 0.5, hr * 0.5, hr):
            parts.append(line(cx + dx, hy, cx + dx * 1.25, hy + 4.5, 0.9))
    elif hair == "cap":
        parts.append(F(f"M{cx - hr - 0.4} {hy - 0.3}C{cx - hr} {top - 1.4} {cx + hr} {top - 1.4} {cx + hr + 0.4} {hy - 0.3}Z"))
    return g(*parts)


def mic(cx, cy, angle=0, size=1.0, stand=False, grille=True):
    parts = [rect(-1.8, -4.5, 3.6, 5.5, 1.8), line(0, 1, 0, 5, 1.3)]
    if grille:
        parts.append(line(-1.8, -1.5, 1.8, -1.5, 0.8))
    if stand:
        parts.append(lines((0, 5), (0, 9), w=1.1))
        parts.append(lines((-3, 9), (3, 9), w=1.1))
    return f'<g transform="translate({cx} {cy}) rotate({angle}) scale({size})">' + g(*parts) + "</g>"


def speaker_box(x, y, w, h, cones=((0.5, 0.35, 0.28), (0.5, 0.75, 0.18))):
    parts = [rect(x, y, w, h, 1)]
    for fx, fy, fr in cones:
        r = w * fr
        parts.append(circle(x + w * fx, y + h * fy, r))
        parts.append(circle(x + w * fx, y + h * fy, r * 0.35, fill=True))
    return g(*parts)


# ---------------------------------------------------------------------------------------------
# The drawings, by name

DRAWINGS = {
    # hi-hats and cymbals
    "hihats": hihat(gap=2.2),
    "hihat-closed": hihat(gap=0.2),
    "hihat-closed-2": g(hihat(cx=12, top=9, gap=0.1, w=19, stand=False), line(12, 11, 12, 22, 1.2), rect(7, 21.5, 10, 1.2, 0.5, fill=True)),
    "hihat-open": hihat(gap=4.5, tilt=6),
    "hihat-open-2": g(cymbal(12, 5, 17, tilt=-8, stand=False), cymbal(12, 11, 17, bell=False, stand=False), line(12, 2, 12, 22, 1.2), line(8, 22.5, 16, 22.5, 1.2)),
    "hihat": g(hihat(gap=1.2, w=14), stick(20, 16, 15, 7.5)),
    "ride": g(cymbal(12, 8, 20, tilt=-6), circle(12, 6.5, 0.4, fill=True)),
    "cymbals": g(cymbal(7, 7, 11, tilt=-12, stand=False), cymbal(17, 9, 11, tilt=12, stand=False), line(7, 7.5, 9, 22, 1.1), line(17, 9.5, 15, 22, 1.1), line(7, 22.5, 17, 22.5, 1.1)),
    "crash": g(cymbal(12, 9, 18, tilt=-15), S("M3 4L5 6M21 6L19 8M2 10L4 10", 1)),
    "crash-2": g(cymbal(12, 10, 21, tilt=10, lift=1.5), S("M12 3V5M7 4L8 6M17 4L16 6", 1)),
    "crash-3": g(S("M3 11Q12 4 21 11Q12 14 3 11Z"), ellipse(12, 8.3, 2, 1.1, fill=True), line(12, 13, 12, 22, 1.2), lines((8, 22.5), (12, 19), (16, 22.5), w=1.2), S("M1 5L3 7M23 5L21 7", 1)),

    # drums
    "drumtop": drum_front(12, 12, 8.5, ring=True),
    "drumset-2": g(drum_front(12, 15.5, 5.5, ring=False, logo=True, lugs=6), drum_side(5, 8, 5.5, 3, lugs=1, rim=False),
                   drum_side(19, 8, 5.5, 3, lugs=1, rim=False), cymbal(4, 3.2, 6.5, stand=False), cymbal(20, 3.2, 6.5, stand=False),
                   line(2.5, 12.5, 2, 22.5, 1.1), line(21.5, 12.5, 22, 22.5, 1.1)),
    "drumset-3": g(drum_front(9, 16, 5.5, ring=True, lugs=0), drum_side(18.5, 12, 6, 4, lugs=2, legs=True),
                   drum_side(9, 4.5, 5, 2.5, lugs=1, rim=False), cymbal(19.5, 4.5, 8, tilt=-8, stand=False), line(19.5, 5, 19.5, 10.5, 1.1)),
    "epercussion": g(rect(2, 5, 20, 14, 2), rect(4.5, 7.5, 4, 4, 1, fill=True), rect(10, 7.5, 4, 4, 1, fill=True), rect(15.5, 7.5, 4, 4, 1, fill=True),
                     rect(4.5, 13, 4, 4, 1), rect(10, 13, 4, 4, 1), rect(15.5, 13, 4, 4, 1)),
    "bassdrum": g(drum_front(12, 12, 9, ring=True, logo=True, lugs=10)),
    "bassdrum-2": g(S("M4 4.5A2.5 7.5 0 0 0 4 19.5L17 19.5A2.5 7.5 0 0 0 17 4.5Z"), ellipse(17, 12, 2.5, 7.5),
                    line(7, 4.8, 7, 19.2, 1), line(11, 4.8, 11, 19.2, 1), line(2.5, 19.5, 1.5, 22.5, 1.2), line(19, 19.5, 21, 22.5, 1.2)),
    "kick": g(drum_front(10, 11, 7.5, ring=False, logo=True, lugs=8), S("M17 19L21 22.5M18.5 13L21.5 18.5", 1.2), rect(15, 21.5, 8, 1.3, 0.5, fill=True)),
    "kick-2": g(ellipse(9, 12, 6, 8), ellipse(9, 12, 4.2, 6, w=1), S("M9 4H17A6 8 0 0 1 17 20H9"), S("M19 16L22 21.5M17 22.5H23", 1.2)),
    "percussion": g(drum_side(9, 10, 11, 8, lugs=2), stick(20, 3, 13, 9), stick(22, 9, 14, 10.5)),
    "percussion-2": g(goblet(8, 6, 15, 9, 4, 6, ropes=False), S("M16 16C16 12 22 12 22 16C22 20 16 20 16 16Z"), line(19, 12.5, 19, 9, 1.3)),
    "timbale": g(drum_side(7.5, 8, 8, 5, lugs=1, rim=False), drum_side(16.5, 9, 8, 5, lugs=1, rim=False),
                 line(12, 14, 12, 22.5, 1.2), lines((8, 22.5), (12, 19), (16, 22.5), w=1.2), cymbal(12, 3.5, 7, stand=False)),
    "drum-2": g(drum_side(12, 7, 14, 9, lugs=5), stick(3, 2, 9, 6.5), stick(21, 2, 15, 6.5)),
    "drum-3": g(drum_side(12, 6, 16, 12, lugs=0, rim=False), S("M4 8L12 15L20 8M4 16L12 9L20 16", 1)),
    "snare": g(drum_side(12, 9, 16, 6, lugs=5, legs=True), stick(4, 3, 10, 7.5)),
    "snare-2": g(drum_side(12, 9, 17, 5.5, lugs=6), stick(3, 3, 11, 8), stick(21, 3, 13, 8)),
    "snare-3": g(ellipse(12, 12, 10, 4), ellipse(12, 12, 7.5, 2.7, w=1), S("M2 12V15A10 4 0 0 0 22 15V12"), S("M5 19L4 22.5M19 19L20 22.5M12 19V22.5", 1.2)),
    "rimshot": g(drum_side(12, 11, 16, 6, lugs=4), line(5, 10.5, 20, 3, 1.4), S("M3 9L1.5 7.5M4.5 7L4 5M6 9.8L6.2 8", 0.9)),
    "surdu": g(drum_side(12, 4, 14, 16, lugs=4, rim=True), S("M20 3C21.5 2.5 22.5 3.5 22 5", 1), stick(22, 2, 16, 4)),
    "tom": g(drum_side(12, 7, 13, 8, lugs=3), line(12, 15.5, 12, 22.5, 1.2), lines((8, 22.5), (12, 19.5), (16, 22.5), w=1.2)),
    "bongos": g(drum_side(8, 8, 8, 8, lugs=2, rim=False), drum_side(17, 9, 7, 7, lugs=2, rim=False), rect(11.5, 12, 2, 2, 0.3, fill=True)),
    "bongos-2": g(goblet(7.5, 7, 13, 8, 4, 5, ropes=False), goblet(17, 9, 11, 6.5, 3, 4, ropes=False), line(11, 12.5, 14, 13.5, 1.6)),
    "conga-set": g(conga(7, 4, 18, 7, 9, 5.5), conga(17, 6, 16, 6, 8, 5)),
    "conga-1": conga(12, 3, 19, 9, 11.5, 7),
    "conga-2": conga(12, 3, 15, 8, 10.5, 6.5, stand=True),
    "conga-3": g(conga(12, 4, 18, 8, 10, 6.5), S("M17 3C19 2 21 3 21 5", 1)),
    "bougarabou": g(goblet(12, 3, 19, 12, 4, 6, ropes=False), S("M6 5.5C9 8 15 8 18 5.5", 1)),
    "djembe-2": goblet(12, 3, 19, 13, 5, 9, ropes=True),
    "djembe-3": g(goblet(12, 3, 19, 10, 4.5, 8, ropes=False), S("M7.2 6L12 12L16.8 6M9 11L12 15L15 11", 0.8)),
    "darbuka": g(S("M7 4H17V5.5C17 9 14 10 13.5 13.5C13.5 17 17 19 17 22.5H7C7 19 10.5 17 10.5 13.5C10 10 7 9 7 5.5Z"), line(7, 5.5, 17, 5.5, 1), S("M9 20H15", 0.8)),
    "tabla": g(drum_side(7.5, 9, 9, 12, lugs=3, rim=False), S("M14 14C14 9 22 9 22 14C22 20.5 20 22 18 22C16 22 14 20.5 14 14Z"), ellipse(18, 12, 4, 1.4), ellipse(7.5, 9, 1.6, 0.7, fill=True)),
    "timpani-1": timpani(12, 6, 18, 12),
    "timpani-2": g(timpani(12, 7, 16, 10, legs=2, pedal=True), stick(20, 2, 14, 5)),
    "timpani-3": g(timpani(7, 9, 10, 8, legs=2, rim=False), timpani(17.5, 11, 9, 7, legs=2, rim=False)),
    "timpani-4": g(ellipse(12, 8, 10, 2.6), S("M2 8C2 13 5 17 12 17C19 17 22 13 22 8"), S("M5 15.5L4 22.5M19 15.5L20 22.5M3 22.5H21", 1.2), S("M6 11H18", 0.9)),
    "taiko": g(S("M5 5C3 8 3 16 5 19H19C21 16 21 8 19 5Z"), ellipse(12, 5, 7, 1.6), S("M4.5 8H19.5M4.5 16H19.5", 0.9), line(5, 19, 3, 22.5, 1.2), line(19, 19, 21, 22.5, 1.2)),
    "taiko-2": g(ellipse(12, 12, 5, 8.5), S("M12 3.5H17A5 8.5 0 0 1 17 20.5H12"), circle(12, 12, 1.2, fill=True), S("M2 3L8 9", 1.8), S("M22 3L19 7", 1.8)),
    "hang": g(ellipse(12, 13, 10, 6), ellipse(12, 11, 3, 1.6, fill=True), circle(6.5, 13, 1.3), circle(17.5, 13, 1.3), circle(12, 16, 1.3), circle(8, 9.8, 1), circle(16, 9.8, 1)),
    "drumstick": stick(4, 21, 19, 5, w=1.8, tip=1.4),
    "drumsticks": g(stick(4, 21, 19, 4, w=1.5), stick(20, 21, 5, 4, w=1.5)),
    "brushes": g(line(4, 21, 11, 12, 1.6), line(20, 21, 13, 12, 1.6), S("M11 12L9 3M11 12L11 3M11 12L13 3.5M11 12L7 4", 0.7), S("M13 12L11 4M13 12L13.5 3M13 12L16 3.5M13 12L17.5 5", 0.7)),
    "clave": g(rect(3, 5, 18, 3.2, 1.6), rect(3, 15.5, 18, 3.2, 1.6), S("M12 9.5V11.5M10 10L9 11.5M14 10L15 11.5", 1)),
    "woodblock": g(rect(3, 7, 18, 10, 1.5), rect(5.5, 11, 13, 1.6, 0.8, fill=True), stick(21, 2, 15, 6)),
    "woodblock-2": g(S("M4 9C4 6 20 6 20 9V15C20 18 4 18 4 15Z"), S("M4 12H9M15 12H20", 1.2), line(12, 17.5, 12, 22.5, 1.2), line(8, 22.5, 16, 22.5, 1.2)),
    "cowbell": g(S("M8 6H16L19.5 20H4.5Z"), rect(10.5, 2.5, 3, 3.5, 0.6, fill=True), stick(22, 12, 16, 17)),
    "cowbell-2": g(S("M7 8H15L18 21H4Z"), S("M8.5 8V5.5C8.5 4 13.5 4 13.5 5.5V8", 1.2), S("M16 12L21 9M16.5 14.5H22", 0.9)),
    "agogo": g(S("M4 4L9 4L7.5 13L5.5 13Z"), S("M15 7L20 7L18.5 15L16.5 15Z"), S("M6.5 13C6 19 11 21 12 21C13 21 17.5 19 17.5 15", 1.3)),
    "agogo-2": g(S("M3 8C3 5 9 5 9 8L8 15H4Z"), S("M13 10C13 7 20 7 20 10L19 18H14Z"), S("M6 15C6 21 16.5 22 16.5 18", 1.3), stick(22, 2, 16, 6)),
    "cabasa": g(circle(9, 9, 6.5), S("M4.5 6.5H13.5M3 9H15M4.5 11.5H13.5", 0.9), line(13.5, 13.5, 21, 21, 2)),
    "cabasa-2": g(ellipse(9, 10, 6, 7), S("M3.5 7L14.5 7M3 10H15M3.5 13H14.5", 0.9), circle(5, 8.5, 0.5, fill=True), circle(9, 8.5, 0.5, fill=True), circle(13, 8.5, 0.5, fill=True),
                  circle(7, 11.5, 0.5, fill=True), circle(11, 11.5, 0.5, fill=True), line(9, 17, 9, 23, 2.2)),
    "cabasa-3": g(rect(3, 6, 12, 9, 4.5), S("M5 8.5H13M4 10.5H14M5 12.5H13", 0.7), line(15, 10.5, 22, 10.5, 2.2)),
    "psaltery": g(S("M3 20L12 3L21 20Z"), S("M7 20L12 10.5L17 20", 0.7), S("M9 20V14M12 20V10M15 20V14", 0.6), circle(12, 16, 1.3)),
    "rattle": g(circle(9, 9, 5.5), circle(9, 9, 2, fill=True), line(12.5, 13, 20, 21, 2), circle(20.5, 21.5, 1.2, fill=True)),
    "castanets": g(S("M3 12C3 6 11 5 11 10C11 14 8 17 5 17C4 17 3 15 3 12Z"), S("M13 10C13 5 21 6 21 12C21 15 20 17 19 17C16 17 13 14 13 10Z"), S("M11 10L13 10", 1.2), circle(7, 12, 0.8, fill=True), circle(17, 12, 0.8, fill=True)),
    "maracas-2": g(ellipse(8, 7, 4, 5), line(9, 12, 11, 22, 1.8), ellipse(16, 8, 4, 5), line(15, 13, 13, 22, 1.8), S("M6 6H10M14 7H18", 0.8)),
    "maracas-3": g(circle(10, 8, 5.5), S("M6.5 5.5L13.5 10.5M6.5 10.5L13.5 5.5", 0.8), line(13.5, 12, 20, 21.5, 2.2), S("M2 3L4 4.5M2 9L4 8.5M8 1.5L8.5 3", 0.8)),
    "guiro": g(S("M3 13C3 8 7 6 12 6C17 6 21 8 21 13C21 16 17 18 12 18C7 18 3 16 3 13Z"), S("M6 8V16M8.5 7V17M11 6.5V17.5M13.5 6.5V17.5M16 7V17M18.5 8V16", 0.7), stick(22, 2, 15, 10)),
    "vibraslap": g(S("M3 18C3 21 9 21 9 18C9 15 3 15 3 18Z"), S("M6 15.5C7 8 14 4 20 5", 1.3), rect(17.5, 3, 5, 4.5, 1), circle(20, 5.2, 0.7, fill=True)),
    "tambourine": g(circle(12, 12, 8.5), circle(12, 12, 6.8, w=0.8),
                    *[g(ellipse(round(12 + 8.5 * math.cos(a), 2), round(12 + 8.5 * math.sin(a), 2), 1.6, 1.6, fill=True))
                      for a in [i * math.pi / 3 + 0.5 for i in range(6)]]),

    # strings
    "cello": bowed(-25, 0.95, endpin=True),
    "double-bass": g(bowed(0, 0.95, endpin=True), S("M3 14Q12 17 21 14", 1)),
    "guitar-3": guitar(angle=-30, r1=4.8, r2=3.6, gap=5.5, neck=8.5, hole=True, head="box", strings=True),
    "lute": pear_body(-35, 6.5, 10, 5, head="bent", hole=True, rosette=True),
    "mandolin": pear_body(30, 5.5, 8.5, 7, head="straight", hole=True, frets=4),
    "oud": g(pear_body(-20, 7, 11, 4, head="bent", hole=True), circle(8.3, 9, 0.6, fill=True), circle(11.5, 13.5, 0.6, fill=True)),
    "pipa": pear_body(15, 5.5, 11, 5, head="knob", hole=False, frets=5),
    "tanbur": g(f'<g transform="translate(12 12) rotate(35)">', ellipse(0, 6, 3.2, 4.2), rect(-0.6, -11, 1.2, 13.5, 0.3),
                S("M-0.6 -8H0.6M-0.6 -5H0.6M-0.6 -2H0.6M-0.6 -6.5H0.6", 0.6), circle(0, -11.5, 0.8, fill=True), "</g>"),
    "banjo-2": banjo(25, 5.5, 9, resonator=True, head="box"),
    "banjo-3": banjo(-25, 5, 9.5, resonator=False, head="angled"),
    "balalaika": g('<g transform="translate(12 12.5) rotate(-30)">', S("M-5.5 8.5L5.5 8.5L0 -2Z"), circle(0, 4, 1, fill=True), rect(-0.7, -11, 1.4, 9.5, 0.3),
                   F("M-0.7 -11L-1.6 -13.5L1.6 -13.5L0.7 -11Z"), "</g>"),
    "electric-guitar-2": electric(-40, "strat"),
    "flying-v": electric(35, "flyingv"),
    "classic-electric": electric(-35, "lespaul"),
    "bass-guitar": electric(-40, "bass"),
    "bass-guitar-2": electric(40, "classic"),

    # percussion with bars and tubes
    "triangle-2": g(S("M12 5L20.5 19.5H3.5Z"), S("M12 5L13 3", 1.2), line(16, 8, 22, 14, 1.2)),
    "xylophone-2": g(*[rect(3 + i * 3, 6 + i, 2.2, 14 - 2 * i, 0.6, fill=True) for i in range(6)], line(2, 9, 21, 13, 1), line(2, 17, 21, 15, 1)),
    "marimba": g(*[rect(3 + i * 2.6, 4 + i * 0.5, 2, 6 - i * 0.5, 0.4, fill=True) for i in range(7)],
                 *[line(4 + i * 2.6, 11, 4 + i * 2.6, 20 - i, 1) for i in range(7)], line(2, 22.5, 22, 22.5, 1.2)),
    "chimes": g(line(3, 3, 21, 3, 1.6), *[rect(4 + i * 3, 4, 1.8, 16 - i * 1.8, 0.9) for i in range(6)]),
    "harmonica": g(rect(2, 8, 20, 8, 1.5), line(2, 11, 22, 11, 1), *[rect(3.5 + i * 2.6, 12.5, 1.4, 2.2, 0.3, fill=True) for i in range(7)]),
    "accordion-2": g(rect(2, 5, 5, 14, 1), rect(17, 5, 5, 14, 1), lines((7, 5), (9, 19), (11, 5), (13, 19), (15, 5), (17, 19), w=1.1),
                     circle(4.5, 8, 0.7, fill=True), circle(4.5, 11, 0.7, fill=True), circle(4.5, 14, 0.7, fill=True), rect(18, 7, 3, 10, 0.3, fill=True)),
    "flute-2": g(line(2, 18, 22, 6, 2.2), circle(6, 15.6, 0.5, fill=True), circle(12, 12, 0.5, fill=True), circle(14, 10.8, 0.5, fill=True), circle(16, 9.6, 0.5, fill=True), rect(2.5, 3, 4, 4, 1)),
    "tuning-fork": g(S("M8 3V11C8 14 16 14 16 11V3", 1.6), line(12, 13.5, 12, 22, 2), S("M4 6C3 8 3 10 4 12M20 6C21 8 21 10 20 12", 0.9)),
    "noise": lines(*[(2 + i, 12 + (((i * 7919) % 13) - 6) * (0.9 if i % 2 else -0.9)) for i in range(21)], w=1.2),
    "cuica": g(drum_side(10, 8, 12, 11, lugs=3), line(10, 8, 10, 14, 1.2), S("M17 16L22 21M18.5 13L22.5 15", 1)),
    "kalimba": g(S("M4 6H20V19C20 21 4 21 4 19Z"), *[line(6 + i * 2, 3 + abs(i - 3) * 0.9, 6 + i * 2, 13, 1.1) for i in range(7)], circle(12, 16.5, 1.5)),

    # keyboards
    "toy-keyboard": g(keyboard(2, 9, 20, 10, white=7, blacks=(1, 2, 4, 5, 6), panel=3.5, knobs=0), circle(5, 10.8, 1, fill=True), circle(8, 10.8, 1, fill=True), S("M15 10.8H20", 1.2)),
    "synth-3": keyboard(2, 6, 20, 12, white=9, blacks=(1, 2, 4, 5, 6, 8), panel=5, knobs=7),
    "rhodes": keyboard(2, 8, 20, 8, white=10, blacks=(1, 2, 4, 5, 6, 8, 9), panel=2.2, knobs=0, stand=True),
    "keytar": g('<g transform="translate(12 12) rotate(-25)">', rect(-10, -2.5, 15, 5, 1), *[line(-8 + i * 2, -0.5, -8 + i * 2, 2.5, 0.8) for i in range(6)],
                rect(5, -1.2, 5.5, 2.4, 0.6, fill=True), circle(-7.5, -1.2, 0.5, fill=True), "</g>"),
    "synth-bass": g(keyboard(2, 10, 20, 9, white=8, blacks=(1, 2, 4, 5, 6), panel=3.5, knobs=3), S("M14 4L15.5 7L17 4L18.5 7L20 4", 1.1)),
    "keyboard": keyboard(2, 6, 20, 12, white=7, blacks=(1, 2, 4, 5, 6)),
    "barrel-organ": g(rect(4, 6, 14, 12, 1.2), S("M6 9H16M6 12H16M6 15H16", 0.8), S("M18 12H21V8", 1.3), circle(21, 7, 1, fill=True), line(6, 18, 5, 22.5, 1.2), line(16, 18, 17, 22.5, 1.2)),

    # voices and performers
    "female-guitarist": g(person(9, 2, 0.95, hair="long"), guitar(angle=-55, r1=3.5, r2=2.6, gap=3.6, neck=6, head="box").replace("translate(12 12.5)", "translate(13 16)")),
    "female-vocal": g(person(9, 3, 1.0, hair="long"), mic(19, 10, angle=-20, size=0.8)),
    "male-vocal": g(person(9, 3, 1.0), mic(19, 10, angle=-20, size=0.8)),
    "female-singer-2": g(person(10, 3, 1.0, hair="long"), mic(19, 8, angle=25, size=0.75, stand=False), S("M20.5 2.5C21.5 3.5 21.5 5 20.5 6", 0.9)),
    "reggae-singer": g(person(10, 3, 1.0, hair="dreads"), mic(19.5, 9, angle=-15, size=0.75)),
    "jamaican-reggae": g(person(12, 3, 1.0, hair="cap"), S("M3 5C4 3 6 3 7 5M17 5C18 3 20 3 21 5", 1), circle(12, 19, 1.2, fill=True)),
    "choir": g(person(6, 6, 0.75), person(18, 6, 0.75), person(12, 2, 0.85)),
    "dj-live": g(person(12, 2, 0.9, hair="cap"), rect(2, 16, 20, 6.5, 1.2), circle(7, 19.2, 2.2), circle(17, 19.2, 2.2), S("M8 9.5C6 9.5 4.5 7 5 5M16 9.5C18 9.5 19.5 7 19 5", 1)),
    "live-dj": g(person(12, 5, 0.8), rect(1.5, 16, 21, 6.5, 1.2), circle(6, 19.2, 2), circle(18, 19.2, 2), rect(11, 17.5, 2, 3.5, 0.4, fill=True), S("M3 3L5 5M21 3L19 5M12 1V3", 1)),
    "orchestra-hit": g(S("M12 2L14.5 9L22 9.5L16 14L18 21.5L12 17L6 21.5L8 14L2 9.5L9.5 9Z"), circle(12, 12, 2, fill=True)),

    # audio equipment
    "vu-meter": g(rect(2, 4, 20, 16, 2), S("M5 15A8 8 0 0 1 19 15", 1), S("M6.4 12L7.4 12.8M12 9V10.2M17.6 12L16.6 12.8", 1), line(12, 16.5, 16, 9.5, 1.3), circle(12, 16.5, 1.1, fill=True)),
    "dj-equipment": g(rect(1.5, 6, 21, 12, 1.5), platter(7.5, 12, 4, arm=False, grooves=1), platter(16.5, 12, 4, arm=False, grooves=1)),
    "dual-deck": g(rect(1.5, 5, 21, 14, 1.5), circle(6.5, 12, 3.6), circle(17.5, 12, 3.6), circle(6.5, 12, 1, fill=True), circle(17.5, 12, 1, fill=True),
                   fader(12, 7, 17, 10), S("M3.5 17H5M19 17H20.5", 1)),
    "drum-machine": g(rect(2, 4, 20, 16, 1.5), *[rect(4 + (i % 4) * 4.2, 10 + (i // 4) * 4, 3, 3, 0.6, fill=(i in (0, 5, 10, 15))) for i in range(8)],
                      rect(4, 6, 9, 2.5, 0.4, fill=True), knob(17, 7.2, 1.4), knob(20, 7.2, 1.0)),
    "pad": g(*[rect(3 + (i % 4) * 4.7, 3 + (i // 4) * 4.7, 3.6, 3.6, 0.8, fill=(i in (2, 5, 8, 15))) for i in range(16)]),
    "soundboard": g(rect(2, 3, 20, 18, 1.5), *[fader(5 + i * 3.5, 6, 18, 8 + (i * 5) % 9) for i in range(5)]),
    "modular-synth": g(rect(2, 3, 20, 18, 1), line(9, 3, 9, 21, 1), line(15, 3, 15, 21, 1), knob(5.5, 7, 1.6, 0), knob(12, 7, 1.6, 60), knob(18.5, 7, 1.6, -40),
                       circle(5.5, 13, 0.8, fill=True), circle(12, 13, 0.8, fill=True), circle(18.5, 17, 0.8, fill=True), S("M5.5 13C5.5 19 12 19 12 13M12 13C12 20 18.5 21 18.5 17", 1)),
    "multichannel-mixer": g(rect(1.5, 3, 21, 18, 1.2), *[g(knob(4.5 + i * 3.75, 6.5, 1.1, 30 * i), fader(4.5 + i * 3.75, 10, 19, 12 + (i * 3) % 6)) for i in range(5)]),
    "audio-level-bar": g(rect(7, 2, 10, 20, 1.5), bars(9, 20, 6, [10], cells=1, cell=1.6)),
    "led-level-display": g(rect(2, 5, 20, 14, 1.5), bars(4, 16, 16, [4.5, 7.5, 6, 9, 3], cells=1, cell=1.5)),
    "led-bar-meter": g(bars(3, 21, 5, [16], cells=1, cell=1.8), bars(10, 21, 5, [11], cells=1, cell=1.8), bars(17, 21, 5, [18], cells=1, cell=1.8)),
    "led-spectrum-display": g(rect(1.5, 3, 21, 18, 1.5), bars(3.5, 19, 17, [4, 8, 12, 10, 7, 9, 5, 3], gap=0.6, cells=1, cell=1.3)),
    "block-level-meter": bars(2, 22, 20, [6, 10, 14, 18, 20], gap=1, cells=1, cell=2.2),
    "block-matrix-meter": g(*[rect(2 + c * 4, 22 - (r + 1) * 4, 3.2, 3.2, 0.5, fill=(r < [2, 4, 3, 5, 1][c])) for c in range(5) for r in range(5)]),
    "led-bar-graph": g(rect(2, 2, 20, 20, 1.5), *[rect(4.5, 4.5 + r * 3, 15 * [0.9, 0.7, 0.8, 0.4, 0.6][r], 2, 0.3, fill=True) for r in range(5)]),
    "dotted-waveform": dots(2, 22, 12, 8, 3, 30),
    "waveform-display": g(rect(1.5, 4, 21, 16, 1.5), wave(3.5, 20.5, 12, 5.5, 4, w=1.1)),
    "led-spectrum-analyzer": g(bars(2, 20, 20, [5, 9, 13, 16, 12, 8, 11, 6, 4], gap=0.5, cells=1, cell=1.5), line(2, 22, 22, 22, 1)),
    "waveform-peaks": g(*[line(2.5 + i * 1.9, 12 - h, 2.5 + i * 1.9, 12 + h, 1) for i, h in enumerate([1, 3, 6, 9, 5, 7, 4, 8, 10, 6, 3, 5, 2, 1.5, 0.8])]),
    "waveform-bars": g(*[rect(2 + i * 2.5, 12 - h, 1.6, 2 * h, 0.8, fill=True) for i, h in enumerate([2, 5, 8, 4, 9.5, 6, 3, 7])]),
    "dj-turntable": g(rect(2, 3, 20, 18, 1.5), platter(10.5, 12, 6.5, arm=True, grooves=2), knob(20, 19, 0.8)),
    "vintage-music": g(S("M12 14L4 4C8 2 16 1 21 3Z"), ellipse(8, 20, 6, 2), line(8, 18, 12, 14, 1.4), rect(2, 20, 12, 2.5, 0.5)),
    "scratch": g(platter(10, 12, 8, arm=False, grooves=2), S("M17 4C21 7 21 17 17 20", 1.4), S("M19 6L22 4M19 18L22 20", 1)),
    "modern-record-player": g(rect(2, 5, 20, 14, 2), platter(10, 12, 5.2, arm=False, grooves=1), lines((18.5, 7), (18.5, 13), (14.5, 15), w=1.2), circle(18.5, 16.8, 0.8, fill=True)),
    "jukebox": g(S("M4 22V9A8 8 0 0 1 20 9V22Z"), S("M7 22V10A5 5 0 0 1 17 10V22", 1), rect(8.5, 14, 7, 3, 0.5, fill=True), S("M9 19H15", 1)),
    "tape-deck-1": g(rect(2, 4, 20, 16, 1.5), rect(4.5, 6.5, 15, 8, 1), circle(8.5, 10.5, 1.8), circle(15.5, 10.5, 1.8), *[rect(4.5 + i * 3.2, 16.5, 2.4, 1.5, 0.3, fill=True) for i in range(5)]),
    "tape-deck-2": g(circle(6.5, 7.5, 4.5), circle(17.5, 7.5, 4.5), circle(6.5, 7.5, 1, fill=True), circle(17.5, 7.5, 1, fill=True), rect(2, 13, 20, 9, 1.2), S("M6.5 12L10 16H14L17.5 12", 0.9)),
    "canjon-1": g(rect(6, 2, 12, 20, 1.2), circle(12, 16, 2.2), S("M7.5 4H16.5", 1)),
    "canjon-2": g(S("M5 4L19 2V22L5 20Z"), S("M7 7L17 6", 0.9), ellipse(12, 15, 2, 2.5)),
    "music-notes-2": g(S("M8 18V5L19 3V16", 1.6), ellipse(6, 18, 2.4, 1.9, fill=True), ellipse(17, 16, 2.4, 1.9, fill=True), S("M8 9L19 7", 1.4)),
}
