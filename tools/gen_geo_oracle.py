#!/usr/bin/env python3
"""Writes tests/geo/geo_oracle_data.inc: the answers of independent geodesy
tools for the points the geodesy tests check.

  GeoConvert (Debian geographiclib-tools): degree texts, UTM/UPS, MGRS and
      the UTM/UPS grid convergence;
  cs2cs (Debian proj-bin): the national Transverse Mercator grids from their
      published definitions;
  cct (Debian proj-bin): the abridged Molodensky datum shift.

The tools are run only here, never linked. The points come from a fixed
pseudo-random sequence, and every number is printed with a fixed number of
decimals, so a re-run writes the same file byte for byte (CI checks that with
--check).

Usage: tools/gen_geo_oracle.py [--check]
"""
import os
import re
import struct
import subprocess
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'tests', 'geo', 'geo_oracle_data.inc')


class Lcg:
    """64-bit linear congruential sequence (Knuth's MMIX constants)."""

    def __init__(self, seed):
        self.x = seed

    def next(self):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.x >> 11

    def uniform(self, lo, hi):
        return lo + (hi - lo) * (self.next() / float(1 << 53))


def semi(deg):
    """Degrees to semicircles, truncated toward zero (as the program does)."""
    v = int(Fraction(deg) * (1 << 31) / 180)
    if v >= (1 << 31):
        v -= 1 << 32
    return v


def semi_deg(s):
    """The exact degrees of a semicircle value, to 12 decimals."""
    return '%.12f' % (Fraction(s) * 180 / (1 << 31))


def run(cmd, lines):
    out = subprocess.run(cmd, input=''.join(l + '\n' for l in lines), capture_output=True, text=True,
                         check=True).stdout.splitlines()
    if len(out) != len(lines):
        raise SystemExit('%s: %d answers for %d lines' % (cmd[0], len(out), len(lines)))
    return out


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def c_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


# ---- degree texts ---------------------------------------------------------------

DMS = re.compile(r'^(\d+)d(\d+)\'([\d.]+)"([NSEW])$')


def dms_value(text):
    m = DMS.match(text)
    if not m:
        raise SystemExit('GeoConvert DMS: ' + text)
    v = int(m.group(1)) + int(m.group(2)) / 60.0 + float(m.group(3)) / 3600.0
    return -v if m.group(4) in 'SW' else v


def degree_points():
    pts = [(0, 0), (0x3FFFFFFF, 0), (-0x3FFFFFFF, -(1 << 31)), (0, -(1 << 31)), (0, (1 << 31) - 1),
           (-1, -1), (1, 1), (semi(41.714775), semi(-72.727260)), (semi(-33.8568), semi(151.2153)),
           (semi(0.9999999), semi(179.99999)), (semi(-59.99999), semi(-0.0083333))]
    rng = Lcg(9)
    for _ in range(60):
        pts.append((semi(rng.uniform(-90, 90)), semi(rng.uniform(-180, 180))))
    return pts


def degree_table():
    pts = degree_points()
    inp = ['%s %s' % (semi_deg(a), semi_deg(b)) for a, b in pts]
    g = run(['GeoConvert', '-g', '-p', '0'], inp)
    d1 = run(['GeoConvert', '-d', '-p', '0'], inp)
    d3 = run(['GeoConvert', '-d', '-p', '2'], inp)
    rows = []
    for (a, b), gt, t1, t3 in zip(pts, g, d1, d3):
        glat, glon = gt.split()
        s1 = t1.split()
        s3 = t3.split()
        rows.append('    {%d, %d, %s, %s, %.9f, %.9f, %.9f, %.9f},  // %s | %s' %
                    (a, b, glat, glon, dms_value(s1[0]), dms_value(s1[1]), dms_value(s3[0]),
                     dms_value(s3[1]), gt, t1))
    return rows


# ---- UTM, UPS, MGRS ---------------------------------------------------------------


def utm_points():
    pts = [(0.0, 3.3), (-0.5, 3.3), (60.0, 4.0), (78.0, 10.0), (72.5, 20.9), (56.5, 2.9999),
           (83.9999, 179.9999), (-79.9999, -179.9999), (84.0001, 0.5), (84.5, -45.0), (-80.0001, 100.0),
           (-84.5, -1.0), (89.9, 120.0), (-89.9, -60.0), (45.0, 5.9999), (45.0, 6.0001), (-45.0, -0.0001),
           (64.0005, 9.3), (72.0005, 15.3), (0.0005, -87.3), (-0.0005, 141.3), (51.5, -0.1275)]
    rng = Lcg(26)
    while len(pts) < 140:
        lat = rng.uniform(-90, 90)
        lon = rng.uniform(-180, 180)
        pts.append((lat, lon))
    return [(semi(a), semi(b)) for a, b in pts]


def near_square_edge(v):
    r = v % 100000.0
    return r < 1.5 or r > 100000.0 - 1.5


def utm_table():
    pts = utm_points()
    inp = ['%s %s' % (semi_deg(a), semi_deg(b)) for a, b in pts]
    u = run(['GeoConvert', '-u', '-p', '3'], inp)
    c = run(['GeoConvert', '-c', '-p', '4'], inp)
    m = run(['GeoConvert', '-m', '-p', '0'], inp)
    keep = []
    for p, ut, ct, mt in zip(pts, u, c, m):
        zh, e, n = ut.split()
        if near_square_edge(float(e)) or near_square_edge(float(n)):
            continue  # the MGRS letters would hang on the rounding of the last metre
        keep.append((p, zh, e, n, ct.split()[0], mt))
    # The inverse of the whole-metre text, and of the MGRS square's corner.
    inv_in = ['%s %d %d' % (zh, round(float(e)), round(float(n))) for _, zh, e, n, _, _ in keep]
    inv = run(['GeoConvert', '-g', '-p', '4'], inv_in)
    minv = run(['GeoConvert', '-n', '-g', '-p', '4'], [k[5] for k in keep])
    rows = []
    for (p, zh, e, n, gamma, mgrs), it, mt in zip(keep, inv, minv):
        zone = int(zh[:-1]) if len(zh) > 1 else 0
        ilat, ilon = it.split()
        mlat, mlon = mt.split()
        rows.append('    {%d, %d, %d, \'%s\', %s, %s, %s, %s, %s, %s, %s, %s},' %
                    (p[0], p[1], zone, zh[-1], e, n, gamma, c_str(mgrs), ilat, ilon, mlat, mlon))
    return rows


# ---- national grids ------------------------------------------------------------------

def tmerc(lat0, lon0, k, x0, y0, ellps, extra=''):
    return ('+proj=tmerc +lat_0=%s +lon_0=%s +k=%s +x_0=%s +y_0=%s +ellps=%s %s' %
            (lat0, lon0, k, x0, y0, ellps, extra)).split()


# Format id, area (lat, lon boxes), published definition (a function of the
# longitude for the zoned grids), ellipsoid of the geographic input.
GRIDS = [
    (3, (50.0, 60.0, -7.0, 1.8), lambda lon: tmerc(49, -2, 0.9996012717, 400000, -100000, 'airy'), 'airy'),
    (4, (47.3, 55.0, 5.9, 15.0),
     lambda lon: tmerc(0, 3 * round(lon / 3), 1, 1000000 * round(lon / 3) + 500000, 0, 'bessel'), 'bessel'),
    (37, (51.4, 55.4, -10.4, -5.5), lambda lon: tmerc(53.5, -8, 0.99982, 600000, 750000, 'GRS80'), 'GRS80'),
    (31, (60.0, 70.0, 20.6, 31.5), lambda lon: tmerc(0, 27, 1, 3500000, 0, 'intl'), 'intl'),
    (32, (55.3, 69.0, 11.1, 24.1),
     lambda lon: tmerc(0, 15.806284529, 1.00000561024, 1500064.274, -667.711, 'GRS80'), 'GRS80'),
    (30, (24.5, 26.2, 50.75, 51.65),
     lambda lon: tmerc(24.45, 51.21666666666667, 0.99999, 200000, 300000, 'intl'), 'intl'),
    (22, (55.3, 69.0, 11.1, 24.1), lambda lon: tmerc(0, 15.80827777777778, 1, 1500000, 0, 'bessel'), 'bessel'),
    (24, (21.9, 25.3, 120.0, 122.0), lambda lon: tmerc(0, 121, 0.9999, 250000, 0, 'GRS80'), 'GRS80'),
    (34, (-34.8, -22.2, 16.1, 32.9),
     lambda lon: tmerc(0, 2 * int(lon // 2) + 1, 1, 0, 0, 'WGS84', '+axis=wsu'), 'WGS84'),
    (42, (55.3, 69.0, 11.1, 24.1), lambda lon: '+proj=utm +zone=33 +ellps=GRS80'.split(), 'GRS80'),
    (27, (25.0, 49.0, -104.0, -86.0), lambda lon: tmerc(0, -95, 0.9996, 1000000, 100000, 'WGS84'), 'WGS84'),
]


def grid_table():
    rows = []
    for fmt, (la0, la1, lo0, lo1), define, ellps in GRIDS:
        rng = Lcg(1000 + fmt)
        pts = []
        if fmt == 3:  # the published example, OSGB36
            pts.append((semi(52 + 39 / 60 + 27.2531 / 3600), semi(1 + 43 / 60 + 4.5177 / 3600)))
        while len(pts) < 14:
            lat = rng.uniform(la0, la1)
            lon = rng.uniform(lo0, lo1)
            if fmt == 4 and abs(lon / 3 - round(lon / 3) - 0.5) < 0.01:
                continue  # keep away from the German zone seams
            pts.append((semi(lat), semi(lon)))
        for a, b in pts:
            lon = float(Fraction(b) * 180 / (1 << 31))
            proj = define(lon)
            geo = ['+proj=longlat', '+ellps=' + ellps]
            fwd = run(['cs2cs', '-f', '%.4f'] + geo + ['+to'] + proj, ['%s %s' % (semi_deg(b), semi_deg(a))])[0]
            x, y = fwd.split()[:2]
            inv = run(['cs2cs', '-f', '%.10f'] + proj + ['+to'] + geo,
                      ['%d %d' % (round(float(x)), round(float(y)))])[0]
            ilon, ilat = inv.split()[:2]
            rows.append('    {%d, %d, %d, %s, %s, %s, %s},' % (fmt, a, b, x, y, ilat, ilon))
    return rows


# ---- datum shifts ----------------------------------------------------------------------

ELLIPSOIDS = [(6377563.5, 0.00334085058), (6377340.0, 0.00334085058), (6378160.0, 0.00335289189),
              (6377397.0, 0.00334277307), (6377484.0, 0.00334277307), (6378206.5, 0.00339007541),
              (6378249.0, 0.00340756145), (6377276.5, 0.0033244493), (6377304.0, 0.0033244493),
              (6378155.0, 0.00335232983), (6378160.0, 0.00335292332), (6378137.0, 0.00335281063),
              (6378200.0, 0.00335232983), (6378270.0, 0.00336700329), (6378388.0, 0.00336700329),
              (6378245.0, 0.00335232983), (6378160.0, 0.00335289189), (6378135.0, 0.00335277943),
              (6378137.0, 0.00335281063), (6378155.0, 0.00335289189), (6377298.5, 0.0033244493)]

# The datum rows (ellipsoid, dx, dy, dz), read from the program's table so
# that the oracle checks the arithmetic, not the copying of the numbers.
DATUM_ROW = re.compile(r'^\s*\{(\d+), \{\}, (-?\d+), (-?\d+), (-?\d+), \{\}\},\s*// (\d+) ')


def datum_rows():
    rows = {}
    with open(os.path.join(HERE, '..', 'geo', 'geo_datum.cpp'), encoding='utf-8') as f:
        for line in f:
            m = DATUM_ROW.match(line)
            if m:
                rows[int(m.group(5))] = tuple(int(m.group(i)) for i in range(1, 5))
    if sorted(rows) != list(range(112)):
        raise SystemExit('geo_datum.cpp: datum table not found')
    return rows


# The user datum the tests store: shift (local to WGS 84) and the
# International ellipsoid as a user spheroid.
USER_SHIFT = (100.4, -50.5, 20.0)
USER_AXIS_DIFF = -251.0
USER_FLAT_DIFF = (0.0033528106647474805 - 1.0 / 297.0) * 1.0e4

DATUM_LATS = (-79.0, -35.0, 12.0, 51.0, 79.5)
DATUM_LONS = (-150.0, 8.0, 121.0)


def round_half_away(v):
    return float(int(v + 0.5)) if v >= 0 else -float(int(-v + 0.5))


def molodensky(frm, to, shift):
    """cct arguments for the step from ellipsoid frm to to with the shift."""
    a84, f84 = frm
    a, f = to
    return ['+proj=molodensky', '+abridged', '+a=%.10f' % a84, '+f=%.17g' % f84, '+da=%.10f' % f32(a - a84),
            '+df=%.17g' % f32(f - f84), '+dx=%g' % shift[0], '+dy=%g' % shift[1], '+dz=%g' % shift[2]]


def datum_table():
    wgs = (f32(6378137.0), f32(0.0033528106))
    cases = []  # (datum, ellipsoid, local ellipsoid (a, f), forward shift)
    for d, (ell, dx, dy, dz) in sorted(datum_rows().items()):
        if d in (104, 108, 109):
            continue
        a, f = ELLIPSOIDS[ell]
        cases.append((d, ell, (f32(a), f32(f)), (dx, dy, dz)))
    user_a = f32(6378137.0 - USER_AXIS_DIFF)
    user_f = f32(0.0033528106647474805 - USER_FLAT_DIFF * 1.0e-4)
    cases.append((104, 21, (user_a, user_f), tuple(-round_half_away(v) for v in USER_SHIFT)))
    cases.append((109, 14, (f32(6378388.0), f32(0.00336700329)), (0, 0, 0)))
    inp = ['%.6f %.6f 0 0' % (lon, lat) for lat in DATUM_LATS for lon in DATUM_LONS]
    rows = []
    for d, ell, local, shift in cases:
        fwd = run(['cct', '-d', '10'] + molodensky(wgs, local, shift), inp)
        inv = run(['cct', '-d', '10'] + molodensky(local, wgs, tuple(-v for v in shift)), inp)
        for line, fl, il in zip(inp, fwd, inv):
            lon, lat = line.split()[:2]
            flon, flat = fl.split()[:2]
            ilon, ilat = il.split()[:2]
            rows.append('    {%d, %d, %s, %s, %s, %s, %s, %s},' % (d, ell, lat, lon, flat, flon, ilat, ilon))
    return rows


def tool_versions():
    geo = subprocess.run(['GeoConvert', '--version'], capture_output=True, text=True).stdout.strip()
    proj = subprocess.run(['cs2cs'], capture_output=True, text=True).stderr.splitlines()[0].strip()
    return geo, proj


def main():
    geo, proj = tool_versions()
    parts = [
        '// Generated by tools/gen_geo_oracle.py from %s and PROJ (%s); do not edit.' % (geo, proj),
        '// Each table holds what an independent tool answers for the points the geodesy',
        '// tests check; the rows are described by the structs of geo_oracle_test.cpp.',
        '',
        '// {lat, lon (semicircles), GeoConvert -g, -d (0.1"), -d (0.001") as signed degrees}',
        'const DegreeOracle kDegreeOracle[] = {',
    ] + degree_table() + [
        '};',
        '',
        '// {lat, lon (semicircles), zone (0: UPS), hemisphere, easting, northing, convergence (degrees),',
        '//  MGRS, position of the whole-metre easting and northing, position of the MGRS corner}',
        'const UtmOracle kUtmOracle[] = {',
    ] + utm_table() + [
        '};',
        '',
        '// {format, lat, lon (semicircles on the grid\'s ellipsoid), cs2cs easting, northing,',
        '//  position of the whole-metre easting and northing}',
        'const GridOracle kGridOracle[] = {',
    ] + grid_table() + [
        '};',
        '',
        '// {datum, ellipsoid, lat, lon (degrees), cct WGS 84 -> datum, cct datum -> WGS 84}',
        'const DatumOracle kDatumOracle[] = {',
    ] + datum_table() + [
        '};',
        '',
        '// The user datum of the "User" rows above.',
        'constexpr double kOracleUserShift[3] = {%r, %r, %r};' % USER_SHIFT,
        'constexpr double kOracleUserAxisDiff = %r;' % USER_AXIS_DIFF,
        'constexpr double kOracleUserFlatteningDiff = %r;' % USER_FLAT_DIFF,
    ]
    text = '\n'.join(parts) + '\n'
    if '--check' in sys.argv[1:]:
        with open(OUT, encoding='utf-8') as f:
            if f.read() != text:
                sys.exit('tests/geo/geo_oracle_data.inc differs from a re-run of tools/gen_geo_oracle.py')
        return
    with open(OUT, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
