#!/usr/bin/env bash
# A terminal that stops reading, Ctrl-Z with no shell to stop for, and a reply to our query that
# comes late and in pieces.
set -euo pipefail
bin=$(readlink -f "${1:?usage: $0 path/to/fuggveny}")
for case in blocked-output blocked-graph ctrl-z-without-job-control late-reply late-esc; do
  echo "$case"
  python3 "$(dirname "$0")/pty_faults.py" "$bin" "$case"
done
