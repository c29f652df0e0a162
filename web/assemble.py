#!/usr/bin/env python3
"""Puts the page together in the build folder: index.html with the files it loads beside it, and
fuggveny.html, the same page in one file that opens straight from disk."""

import argparse
import base64
import pathlib
import re
import shutil


def without_source_map(text: str) -> str:
    # The maps are not shipped, and a browser would ask for them.
    return re.sub(r"\n//# sourceMappingURL=\S+\s*$", "\n", text)


def inline_script(text: str, module: bool = False) -> str:
    # "</script" inside a script would end it early.
    text = text.replace("</script", "<\\/script")
    kind = ' type="module"' if module else ""
    return f"<script{kind}>\n{text}\n</script>"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", type=pathlib.Path, required=True)
    parser.add_argument("--widget", type=pathlib.Path, required=True)
    parser.add_argument("--build", type=pathlib.Path, required=True)
    args = parser.parse_args()

    template = (args.source / "index.html").read_text(encoding="utf-8")
    page_js = (args.source / "page.js").read_text(encoding="utf-8")
    page_css = (args.source / "page.css").read_text(encoding="utf-8")
    widget_css = (args.widget / "css" / "xterm.css").read_text(encoding="utf-8")
    widget_module = (args.widget / "lib" / "xterm.mjs").read_text(encoding="utf-8")
    widget_script = (args.widget / "lib" / "xterm.js").read_text(encoding="utf-8")

    out = args.build
    (out / "xterm.mjs").write_text(without_source_map(widget_module), encoding="utf-8")
    shutil.copyfile(args.widget / "css" / "xterm.css", out / "xterm.css")
    shutil.copyfile(args.source / "page.js", out / "page.js")
    shutil.copyfile(args.source / "page.css", out / "page.css")
    index = template.replace(
        "<!--STYLE-->",
        '<link rel="stylesheet" href="xterm.css">\n<link rel="stylesheet" href="page.css">',
    ).replace(
        "<!--SCRIPTS-->",
        '<script src="fuggveny.js"></script>\n<script type="module" src="page.js"></script>',
    )
    (out / "index.html").write_text(index, encoding="utf-8")

    # One file: the widget as a classic script (it sets the global Terminal the page looks for
    # first) and the module with its .wasm inside.
    glue = (out / "fuggveny-single.js").read_text(encoding="utf-8")
    font = base64.b64encode((out / "fuggveny-mono.woff2").read_bytes()).decode()
    inline_css = page_css.replace("url(fuggveny-mono.woff2)", f"url(data:font/woff2;base64,{font})")
    single = template.replace(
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
