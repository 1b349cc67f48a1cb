"""What the source-scanning generators share: the list of sources to scan,
given as a file with one path a line, and outputs that are rewritten only
when their content changes, so that an unchanged output rebuilds nothing.
A write goes through a temporary file beside the output, so an interrupted
build never leaves half an output behind.
"""
import os


def add_sources_argument(ap, required):
    ap.add_argument("--sources", required=required, help="file listing the sources to scan, one per line")


def read_source_list(path):
    """The paths listed in the file at path; blank lines are skipped."""
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
