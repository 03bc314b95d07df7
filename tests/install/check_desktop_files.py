#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks its desktop files (see CMakeLists.txt).

Usage: check_desktop_files.py <build folder> <application id>
"""
import configparser
import pathlib
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
PNG_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}  # colour type -> samples per pixel

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def decode_png(path):
    """(width, height) of a PNG whose chunks, checksums and image data are whole; raises otherwise."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    position, header, compressed = 8, None, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        (crc,) = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) != crc:
            raise ValueError(f"chunk {kind!r} is cut or damaged")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if interlace != 0:
        raise ValueError("interlaced")
    row = 1 + (width * PNG_CHANNELS[colour] * depth + 7) // 8
    pixels = zlib.decompress(compressed)
    if len(pixels) != row * height:
        raise ValueError(f"{len(pixels)} bytes of image data for {width}x{height}")
    return width, height


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    output = (result.stdout + result.stderr).strip()
    check(result.returncode == 0, f"{' '.join(command)} failed:\n{output}")
    return output


def main():
    build, app_id = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        prefix = pathlib.Path(folder)
        run("cmake", "--install", build, "--prefix", str(prefix))
        share = prefix / "share"
        desktop = share / "applications" / f"{app_id}.desktop"
        metainfo = share / "metainfo" / f"{app_id}.metainfo.xml"

        print(run("desktop-file-validate", str(desktop)))
        print(run("appstreamcli", "validate", "--no-net", "--strict", str(metainfo)))

        # The entry, the metadata, the icons and the application (its desktop file name) share the id.
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop, encoding="utf-8")
        section = entry["Desktop Entry"]
        check(section.get("Icon") == app_id, f"the entry's Icon is {section.get('Icon')}")
        check(section.get("Exec") == "quillet-pro", f"the entry starts {section.get('Exec')}")
        check((prefix / "bin" / section.get("Exec", "")).is_symlink(), "the entry's command is not installed")
        component = ElementTree.parse(metainfo).getroot()
        check(component.findtext("id") == app_id, f"the metadata's id is {component.findtext('id')}")
        launchable = component.find("launchable[@type='desktop-id']")
        check(launchable is not None and launchable.text == desktop.name, "the metadata launches another entry")
        library = (prefix / "lib" / "quillet-pro" / "libApp.so").read_bytes()
        check(app_id.encode("utf-16-le") in library, "the application library does not name the id")

        # Every icon size, decoded whole at its folder's size, and the scalable drawing.
        icons = share / "icons" / "hicolor"
        check((icons / "scalable" / "apps" / f"{app_id}.svg").is_file(), "the scalable icon is missing")
        installed = sorted(path.relative_to(icons).as_posix() for path in icons.rglob("*.png"))
        wanted = sorted(f"{size}x{size}/apps/{app_id}.png" for size in ICON_SIZES)
        check(installed == wanted, f"installed icons {installed}, not {wanted}")
        for name in installed:
            try:
                width, height = decode_png(icons / name)
                folder_size = int(name.split("x")[0])
                check((width, height) == (folder_size, folder_size), f"{name} is {width}x{height}")
            except (ValueError, KeyError, TypeError, struct.error, zlib.error) as error:
                failures.append(f"{name} does not decode: {error}")

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
