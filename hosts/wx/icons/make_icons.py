# Draws the two 32 x 32, 16-colour program icons and writes them as XPM (run here to remake them).
PALETTE = {
    ' ': 'None', 'k': '#000000', 'm': '#800000', 'g': '#008000', 'o': '#808000',
    'n': '#000080', 'p': '#800080', 't': '#008080', 's': '#C0C0C0', 'd': '#808080',
    'r': '#FF0000', 'l': '#00FF00', 'y': '#FFFF00', 'b': '#0000FF', 'f': '#FF00FF',
    'a': '#00FFFF', 'w': '#FFFFFF'}

def blank():
    return [[' '] * 32 for _ in range(32)]

def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = c

def chip(img, body, mark):
    # pins left and right
    for y in range(7, 26, 3):
        rect(img, 2, y, 5, y + 1, 's')
        rect(img, 26, y, 29, y + 1, 's')
        img[y + 1][2] = 'd'; img[y + 1][29] = 'd'
    rect(img, 6, 4, 25, 28, 'k')          # outline
    rect(img, 7, 5, 24, 27, body)         # body
    rect(img, 7, 5, 24, 5, 'd')           # top highlight edge
    for x in range(14, 18):                # notch
        img[5][x] = 'k'
    img[6][15] = 'k'; img[6][16] = 'k'
    img[25][9] = mark; img[25][10] = mark  # pin-1 dot

def arrows(img):
    # two arrows: right on top, left below (data both ways)
    rect(img, 10, 11, 19, 12, 'y')
    for i in range(4):
        rect(img, 18 + i, 9 + i, 18 + i, 14 - i, 'y')
    rect(img, 12, 18, 21, 19, 'a')
    for i in range(4):
        rect(img, 13 - i, 16 + i, 13 - i, 21 - i, 'a')

def pencil(img):
    # a red pencil lying from the upper right to a writing tip at the lower left of the body
    import math
    ax, ay, bx, by = 28.0, 6.0, 13.0, 21.0
    def dist(px, py):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - (ax + t * vx), py - (ay + t * vy)), t
    for y in range(32):
        for x in range(32):
            d, t = dist(x, y)
            if d <= 1.8:
                img[y][x] = 'm' if d > 1.1 else 'r'
                if t < 0.12:
                    img[y][x] = 'f'
    for (x, y) in [(12, 22), (11, 22), (12, 23), (11, 23), (13, 22), (12, 21), (10, 24), (11, 24)]:
        img[y][x] = 's'
    img[25][9] = 'k'; img[24][10] = 'k'

def write_xpm(name, img):
    used = sorted({c for row in img for c in row})
    lines = ['/* XPM */', 'static const char* const %s_xpm[] = {' % name,
             '"32 32 %d 1",' % len(used)]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % ''.join(row) for row in img]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    open(name + '.xpm', 'w').write('\n'.join(lines) + '\n')

console = blank(); chip(console, 'n', 'w'); arrows(console); write_xpm('console_icon', console)
writer = blank(); chip(writer, 'g', 'w')
rect(writer, 10, 9, 21, 10, 'y'); rect(writer, 10, 13, 18, 14, 'y'); rect(writer, 10, 17, 15, 18, 'y')
pencil(writer); write_xpm('writer_icon', writer)
