#!/usr/bin/env python3
"""Puts the page together in the build folder: index.html with the files it loads beside it, its
manifest, icon and service worker (so that it installs and runs offline after one visit), and
fuggveny.html, the same page in one file that opens straight from disk."""

import argparse
import base64
import hashlib
import json
import pathlib
import re
import shutil


def without_source_map(text: str) -> str:
    # The maps are not shipped, and a browser would ask for them.
    return re.sub(r"\n//# sourceMappingURL=\S+\s*$", "\n", text)


def without_comment_lines(script: str) -> str:
    """The page's own comments are for its readers, not for every visit: whole comment lines
    are left out. A line inside a string spanning lines could look like one, so there must be
    none (the count of backticks is even on every line)."""
    lines = script.split("\n")
    if any(line.count("`") % 2 for line in lines):
        raise SystemExit("assemble.py: page.js has a template string over several lines")
    return "\n".join(line for line in lines if not line.lstrip().startswith("//"))


def inline_script(text: str, module: bool = False) -> str:
    # "</script" inside a script would end it early.
    text = text.replace("</script", "<\\/script")
    kind = ' type="module"' if module else ""
    return f"<script{kind}>\n{text}\n</script>"


def table(header: pathlib.Path, name: str) -> list:
    """The numbers of a constexpr array in a C++ header."""
    text = header.read_text(encoding="utf-8")
    body = text[text.index(name):]
    body = body[body.index("{") + 1:body.index("};")]
    return [int(n, 0) for n in re.findall(r"0x[0-9A-Fa-f]+|\d+", body)]


def built_data(args) -> str:
    """What the page takes from the program's sources, as JSON for its script."""
    palette = table(args.palette, "kVgaPalette")
    ansi = table(args.ansi, "kAnsiColor")
    glyphs = table(args.codepage, "kGlyphs")
    if len(palette) != 16 or sorted(ansi) != list(range(16)) or len(glyphs) != 256:
        raise SystemExit("assemble.py: the palette, colour map or glyph table did not parse")
    # The characters typing can give: the code page's printable ones (not its pictures of the
    # control codes, which a key would turn into a control byte).
    key_chars = "".join(chr(glyphs[b]) for b in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)))
    return json.dumps({"palette": palette, "ansi": ansi, "keyChars": key_chars},
                      ensure_ascii=False)


def with_built(page_js: str, data: str) -> str:
    marker = "/*BUILT*/null"
    if marker not in page_js:
        raise SystemExit("assemble.py: page.js has no /*BUILT*/null to fill")
    return page_js.replace(marker, data)


MANIFEST = {
    "name": "fuggveny – függvényábrázoló",
    "short_name": "fuggveny",
    "lang": "hu",
    "start_url": "./",
    "scope": "./",
    "display": "standalone",
    "background_color": "#000000",
    "theme_color": "#000000",
    "icons": [{"src": "icon.svg", "sizes": "any", "type": "image/svg+xml", "purpose": "any"}],
}

# Cache first: the files of this build under a name that changes with them, so a new build
# replaces the old one as a whole and a visit with no network runs the last one. Where the
# browser can route requests itself, it reads them from the cache without starting the worker:
# a worker woken for every request cost the first screen more than the network on one machine.
SERVICE_WORKER = """const cacheName = %(name)s;
const files = %(files)s;
self.addEventListener("install", (event) => {
  // An address with a query (a messenger may add one to a shared link) is the handler's, which
  // finds the file without it.
  const routed = event.addRoutes?.({
    condition: { requestMethod: "GET", urlPattern: new URLPattern({ search: "" }) },
    source: { cacheName },
  }).catch(() => {});
  event.waitUntil(Promise.all([caches.open(cacheName).then((cache) => cache.addAll(files)), routed]));
  self.skipWaiting();
});
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== cacheName).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit ?? fetch(event.request)));
});
"""

# What the first screen waits for, asked for with the page itself: otherwise each is asked for
# only once the one before it has run (page.js imports the widget, awaits the font, then starts
# the module, which fetches its .wasm), and every step of that chain pays for the worker's cache.
# The .wasm as the module's fetch() asks for it (same-origin credentials), so the two match.
PRELOADS = ('<link rel="modulepreload" href="xterm.mjs">\n'
            '<link rel="modulepreload" href="page.js">\n'
            '<link rel="preload" href="fuggveny-mono.woff2" as="font" type="font/woff2" crossorigin>\n'
            '<link rel="preload" href="fuggveny.wasm" as="fetch" crossorigin>')

# From disk a browser runs no module script and fetches no .wasm: the one-file page runs there.
FROM_DISK = ('<script>if (location.protocol === "file:") '
             'location.replace("fuggveny.html" + location.hash);</script>')


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--widget", type=pathlib.Path, required=True)
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--palette", type=pathlib.Path, required=True)
    parser.add_argument("--ansi", type=pathlib.Path, required=True)
    parser.add_argument("--codepage", type=pathlib.Path, required=True)
    parser.add_argument("--icon", type=pathlib.Path, required=True)
    args = parser.parse_args()

    template = (args.source / "index.html").read_text(encoding="utf-8")
    page_js = with_built(without_comment_lines((args.source / "page.js").read_text(encoding="utf-8")),
                         built_data(args))
    page_css = (args.source / "page.css").read_text(encoding="utf-8")
    widget_css = (args.widget / "css" / "xterm.css").read_text(encoding="utf-8")
    widget_module = (args.widget / "lib" / "xterm.mjs").read_text(encoding="utf-8")
    widget_script = (args.widget / "lib" / "xterm.js").read_text(encoding="utf-8")
    icon = args.icon.read_bytes()

    out = args.build
    (out / "xterm.mjs").write_text(without_source_map(widget_module), encoding="utf-8")
    shutil.copyfile(args.widget / "css" / "xterm.css", out / "xterm.css")
    (out / "page.js").write_text(page_js, encoding="utf-8")
    shutil.copyfile(args.source / "page.css", out / "page.css")
    (out / "icon.svg").write_bytes(icon)
    (out / "manifest.webmanifest").write_text(json.dumps(MANIFEST, ensure_ascii=False, indent=1),
                                              encoding="utf-8")
    index = template.replace(
        "<!--HEAD-->",
        FROM_DISK + '\n<link rel="icon" href="icon.svg" type="image/svg+xml">\n'
        '<link rel="manifest" href="manifest.webmanifest">\n' + PRELOADS,
    ).replace(
        "<!--STYLE-->",
        '<link rel="stylesheet" href="xterm.css">\n<link rel="stylesheet" href="page.css">',
    ).replace(
        "<!--SCRIPTS-->",
        '<script src="fuggveny.js"></script>\n<script type="module" src="page.js"></script>',
    )
    (out / "index.html").write_text(index, encoding="utf-8")

    files = ["./", "index.html", "fuggveny.js", "fuggveny.wasm", "page.js", "page.css",
             "xterm.mjs", "xterm.css", "fuggveny-mono.woff2", "icon.svg", "manifest.webmanifest"]
    digest = hashlib.sha256()
    for name in files[1:]:
        digest.update((out / name).read_bytes())
    (out / "sw.js").write_text(SERVICE_WORKER % {
        "name": json.dumps("fuggveny-" + digest.hexdigest()[:16]),
        "files": json.dumps(files)}, encoding="utf-8")

    # One file: the widget as a classic script (it sets the global Terminal the page looks for
    # first) and the module with its .wasm inside.
    glue = (out / "fuggveny-single.js").read_text(encoding="utf-8")
    font = base64.b64encode((out / "fuggveny-mono.woff2").read_bytes()).decode()
    inline_css = page_css.replace("url(fuggveny-mono.woff2)", f"url(data:font/woff2;base64,{font})")
    icon_url = "data:image/svg+xml;base64," + base64.b64encode(icon).decode()
    single = template.replace(
        "<!--HEAD-->", f'<link rel="icon" href="{icon_url}" type="image/svg+xml">'
    ).replace(
        "<!--STYLE-->", f"<style>\n{widget_css}\n{inline_css}\n</style>"
    ).replace(
        "<!--SCRIPTS-->",
        "\n".join(
            [
                inline_script(without_source_map(widget_script)),
                inline_script(glue),
                inline_script(page_js, module=True),
            ]
        ),
    )
    (out / "fuggveny.html").write_text(single, encoding="utf-8")


if __name__ == "__main__":
    main()
