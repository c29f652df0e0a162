# Screenshots compared with the picture in memory, for the bash tests (the Python ones have
# harness.wait_picture). Source after lib.sh.
#   emu_wait_picture SHOT [compare_picture.py's options]; emu_xvfb_shot FILE

E2E_PICTURE="$(dirname "$E2E_BIN")/typical_picture"
EMU_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Takes screenshots with SHOT (a command writing the file given) until the graph on them is the
# picture in memory (compare_picture.py's options follow), or fails after about 10 s.
emu_wait_picture() {
  local shot=$1
  shift
  local out
  for _ in $(seq 20); do
    "$shot" "$E2E_DIR/shot"
    if out=$(python3 "$EMU_HERE/compare_picture.py" "$E2E_DIR/shot" \
               "$E2E_PICTURE" "$@"); then
      echo "  $out"
      return 0
    fi
    sleep 0.5
  done
  cp "$E2E_DIR/shot" "/tmp/fuggveny-e2e-failed-$(basename "$0" .sh).shot" 2>/dev/null || true
  fail "the screen never showed the picture: $out"
}

# The Xvfb screen file as it is now (xvfb.sh), for emu_wait_picture.
emu_xvfb_shot() { cp "$XVFB_SCREEN" "$1"; }
