#!/usr/bin/env python3
"""Lays out the built page: names the big files after their contents (so they can be cached for
good), points the page at them, writes the service worker with the list of files, and adds a
gzip copy beside every file worth compressing. With --sizes, prints the page's sizes."""
import gzip
import hashlib
import json
import pathlib
import sys

COMPRESS = {".js", ".wasm", ".data", ".html", ".css", ".webmanifest", ".svg"}


def content_name(path: pathlib.Path) -> pathlib.Path:
    digest = hashlib.sha256(path.read_bytes()).hexdigest()[:12]
    return path.with_name(f"{path.stem}.{digest}{path.suffix}")


def lay_out(out: pathlib.Path) -> None:
    renamed = {}
    for name in ["velmora.wasm", "velmora.data", "velmora.js", "page.js", "page.css"]:
        src = out / name
        dst = content_name(src)
        src.rename(dst)
        renamed[name] = dst.name
    html = (out / "index.html").read_text()
    for name in ["velmora.js", "page.js", "page.css"]:
        html = html.replace(f'"{name}"', f'"{renamed[name]}"')
    # The module finds its wasm and data under their content names.
    files = json.dumps({k: renamed[k] for k in ["velmora.wasm", "velmora.data"]})
    html = html.replace("<script src=", f"<script>window.velmoraFiles = {files};</script>\n<script src=", 1)
    (out / "index.html").write_text(html)

    listed = ["./", "index.html"] + sorted(
        str(p.relative_to(out)) for p in out.rglob("*") if p.is_file() and p.name != "index.html")
    version = hashlib.sha256("".join(listed).encode()).hexdigest()[:12]
    sw = (pathlib.Path(__file__).resolve().parents[2] / "web" / "sw.template.js").read_text()
    sw = sw.replace("@VERSION@", version).replace("@FILES@", json.dumps(listed))
    (out / "sw.js").write_text(sw)

    for p in list(out.rglob("*")):
        if p.is_file() and (p.suffix in COMPRESS or p.name == "sw.js"):
            data = p.read_bytes()
            packed = gzip.compress(data, compresslevel=9, mtime=0)
            if len(packed) < len(data):
                p.with_name(p.name + ".gz").write_bytes(packed)


def sizes(out: pathlib.Path) -> None:
    total = packed = 0
    rows = []
    for p in sorted(out.rglob("*")):
        if not p.is_file() or p.suffix == ".gz":
            continue
        size = p.stat().st_size
        gz = p.with_name(p.name + ".gz")
        wire = gz.stat().st_size if gz.exists() else size
        total += size
        packed += wire
        rows.append((str(p.relative_to(out)), size, wire))
    for name, size, wire in rows:
        print(f"  {name:40s} {size / 1e6:7.2f} MB  {wire / 1e6:7.2f} MB gzip")
    print(f"web: whole page {total / 1e6:.2f} MB, {packed / 1e6:.2f} MB compressed")
    (out / "sizes.json").write_text(json.dumps({"bytes": total, "gzipBytes": packed}) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "--sizes":
        sizes(pathlib.Path(sys.argv[2]))
    else:
        lay_out(pathlib.Path(sys.argv[1]))
