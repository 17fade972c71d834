#!/usr/bin/env python3
"""Makes docs/zoom.png: a large world seen whole.

Writes a scene file (format 2, as docs/scene-format.md describes it) with
several structures, a liquid and a lit explosive cluster, seen at 1:16; opens
it with the program under Xvfb, lets it run with gravity at 240 steps per second
for three seconds and takes the window's picture over the X protocol itself, so nothing beyond
Xvfb, xdotool and zstd is needed.

    scripts/zoom-picture.py [PROGRAM] [PNG]
"""

import math
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else "build/default/brakovel"
PICTURE = sys.argv[2] if len(sys.argv) > 2 else "docs/zoom.png"
CLIENT = (710, 600)  # the window's client area
SECONDS_RUNNING = 3.0


def colour(red, green, blue):
    return red + green * 256 + blue * 65536


# Materials as the catalogue places them: colour, fixed, cohesive, explosive, tolerance.
FLUID = (colour(0, 0, 255), 0, 0, 0, 0)
RUBBER = (colour(200, 100, 0), 0, 1, 0, 0)
GLASS = (colour(200, 200, 255), 0, 0, 0, 1)
BRITTLE = (colour(200, 200, 200), 0, 0, 0, 2)
BENDY = (colour(200, 200, 150), 0, 0, 0, 5)
FIXED = (colour(100, 100, 100), 1, 0, 0, 5)
EXPLOSIVE = (colour(255, 0, 0), 0, 1, 1, 0)
REST_GREY = colour(50, 50, 50)


class World:
    def __init__(self):
        self.particles = []  # dicts in sequence order

    def add(self, x, y, material, fuse=0):
        fill, fixed, cohesive, explosive, tolerance = material
        self.particles.append({"id": len(self.particles) + 1, "x": float(x), "y": float(y), "colour": fill,
                               "fixed": fixed, "cohesive": cohesive, "explosive": explosive,
                               "tolerance": tolerance, "fuse": fuse, "links": []})
        return self.particles[-1]

    @staticmethod
    def link(a, b):
        length = struct.unpack("<f", struct.pack("<f", math.hypot(a["x"] - b["x"], a["y"] - b["y"])))[0]
        a["links"].append((b["id"], length))
        b["links"].append((a["id"], length))

    def grid(self, columns, rows, left, top, material, linked=True):
        """A grid column by column; returns its particles by (column, row)."""
        placed = {}
        for column in range(columns):
            for row in range(rows):
                p = self.add(left + 20 * column, top + 20 * row, material)
                placed[column, row] = p
                if linked:
                    for neighbour in ((column - 1, row - 1), (column - 1, row), (column - 1, row + 1),
                                      (column, row - 1)):
                        if neighbour in placed:
                            self.link(p, placed[neighbour])
        return placed

    def scene(self, pan_x, pan_y, zoom_level):
        n = len(self.particles)
        header = struct.pack("<IiiiI", n, n + 1, pan_x, pan_y, 1)

        def column(values, width=4):
            raw = b"".join(v.to_bytes(4, "little", signed=False) for v in values)
            return b"".join(bytes(raw[i * 4 + b] for i in range(n)) for b in range(width))

        def bits(value):
            return struct.unpack("<I", struct.pack("<f", value))[0]

        def signed(value):
            return value & 0xFFFFFFFF

        ps = self.particles
        columns = [column([p["id"] - (ps[i - 1]["id"] if i else 0) for i, p in enumerate(ps)])]
        columns += [column([bits(p[field]) for p in ps]) for field in ("x", "y")]
        columns += [column([0] * n), column([0] * n)]  # at rest
        columns.append(column([20] * n))
        columns += [column([signed(p[field]) for p in ps]) for field in ("fixed", "cohesive", "colour", "tolerance")]
        columns.append(column([0] * n))  # vanishWhenFree
        columns += [column([signed(p[field]) for p in ps]) for field in ("fuse", "explosive")]
        columns.append(column([0] * n, 1))  # expiry kind: never
        columns.append(column([0] * n))
        columns.append(column([(1 << len(p["links"])) - 1 for p in ps], 2))
        for slot in range(12):
            columns.append(column([signed(p["links"][slot][0] - p["id"]) if slot < len(p["links"]) else 0
                                   for p in ps]))
        for slot in range(12):
            columns.append(column([bits(p["links"][slot][1]) if slot < len(p["links"]) else 0 for p in ps]))
        for slot in range(12):
            columns.append(column([REST_GREY] * n))
        payload = header + b"".join(columns) + struct.pack("<i", zoom_level)
        frame = subprocess.run(["zstd", "-q", "-c", "--check", f"--stream-size={len(payload)}"], input=payload, stdout=subprocess.PIPE,
                               check=True).stdout
        return b"BRAKSZN\n" + struct.pack("<I", 2) + frame


def build_world():
    world = World()
    for x in range(-400, 9200, 20):  # a fixed ground across the view
        world.add(x, 600, FIXED)
    # Two towers with a bendy bridge slung between them, its ends linked to
    # the towers as placing it beside them would.
    left = world.grid(5, 100, 400, -1400, FIXED, linked=False)
    right = world.grid(5, 100, 4300, -1400, FIXED, linked=False)
    bridge = world.grid(190, 4, 500, -1400, BENDY)
    for row in range(4):
        for tower_row in (row - 1, row, row + 1):
            if tower_row >= 0:
                world.link(bridge[0, row], left[4, tower_row])
                world.link(bridge[189, row], right[0, tower_row])
    world.grid(50, 30, 1800, -4600, BRITTLE)  # a block that falls onto the bridge
    world.grid(8, 90, 5000, -1200, GLASS)  # a glass column, and a lit charge beside it
    for column in range(12):
        for row in range(12):
            world.add(4800 + 10 * column, -300 + 10 * row, EXPLOSIVE, fuse=1 if column == row == 0 else 0)
    for x in range(5700, 8900, 20):  # a basin, and a liquid poured into it
        world.add(x, 560, FIXED)
    world.grid(3, 70, 5640, -840, FIXED, linked=False)
    world.grid(3, 70, 8900, -840, FIXED, linked=False)
    for k in range(20000):
        world.add(5800 + 15 * (k % 200) + (k * 7919 % 30) * 0.1, -1200 + 15 * (k // 200), FLUID)
    world.grid(40, 40, 7000, -7400, RUBBER, linked=False)  # a rubber lump falling after it
    return world


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    raise SystemExit("no free display number")


def find_window(env):
    """The main window, whose title ends with the program's name and version."""
    for _ in range(200):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Brakovel v [0-9.]+$"], env=env,
                               stdout=subprocess.PIPE, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    raise SystemExit("the program's window did not appear")


def window_picture(display, window, width, height):
    """The window's pixels through GetImage, as rows of (red, green, blue)."""
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(f"/tmp/.X11-unix/X{display}")
    connection.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))

    def read(count):
        data = b""
        while len(data) < count:
            chunk = connection.recv(count - len(data))
            if not chunk:
                raise SystemExit("the X server closed the connection")
            data += chunk
        return data

    status, _, _, _, length = struct.unpack("<BBHHH", read(8))
    read(length * 4)
    if status != 1:
        raise SystemExit("the X server refused the connection")
    connection.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, window, 0, 0, width, height, 0xFFFFFFFF))
    reply = read(32)
    if reply[0] != 1:
        raise SystemExit("GetImage failed")
    data = read(struct.unpack("<I", reply[4:8])[0] * 4)
    connection.close()
    rows = []
    for y in range(height):
        row = data[y * width * 4:(y + 1) * width * 4]
        rows.append(b"".join(bytes((row[i + 2], row[i + 1], row[i])) for i in range(0, len(row), 4)))
    return rows


def write_png(path, rows, width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main():
    world = build_world()
    with tempfile.TemporaryDirectory() as folder:
        scene = os.path.join(folder, "weit.brakovel")
        with open(scene, "wb") as out:
            # At 1:16 the view shows world x -300 ... 9300 and y -8400 ... 1200.
            out.write(world.scene(300, 8400, -4))
        display = free_display()
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stderr=subprocess.DEVNULL)
        program = None
        try:
            env = dict(os.environ, DISPLAY=f":{display}")
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                    break
                time.sleep(0.05)
            program = subprocess.Popen([PROGRAM, scene], env=env)
            window = find_window(env)
            time.sleep(2.0)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
            # At 240 steps per second, whatever the machine: then run, with the scene's gravity.
            subprocess.run(["xdotool", "key", "--delay", "100", "minus", "minus", "minus", "space"], env=env,
                           check=True)
            time.sleep(SECONDS_RUNNING)
            subprocess.run(["xdotool", "key", "space"], env=env, check=True)
            time.sleep(0.5)
            rows = window_picture(display, int(window), *CLIENT)
        finally:
            if program is not None:
                program.terminate()
                program.wait()
            xvfb.terminate()
            xvfb.wait()
    write_png(PICTURE, rows, *CLIENT)
    print(f"{PICTURE}: {len(world.particles)} particles")


if __name__ == "__main__":
    main()
