#!/usr/bin/env bash
# Regenerates the program's pictures under assets/ from the drawings in tools/assets/src,
# and rewrites assets/tamk.qrc to list them. The build never runs this: the results are
# checked in, so building needs none of the tools below.
#
# Development tools (Debian): apt-get install librsvg2-bin imagemagick pngquant optipng
#
# Sources are drawn in one ink colour, #1a1a1a; every variant is the same drawing with the
# ink swapped, so a change to a picture is made once:
#   src/icons/NAME.svg   -> assets/icons/NAME_black.svg (light theme), NAME_white.svg (dark theme)
#   src/single/NAME.svg  -> assets/icons/NAME.svg
#   src/png/NAME.svg     -> assets/icons/NAME.png, NAME_dark.png, NAME_white.png (32 x 32)
#   src/images/*.svg     -> assets/images/ (background.jpg, logo.png, titlebg*.png, loading GIF)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
src=$here/src
icons=$root/assets/icons
images=$root/assets/images

for tool in rsvg-convert pngquant optipng; do
  command -v "$tool" >/dev/null || { echo "make_assets: $tool is missing" >&2; exit 1; }
done
magick=$(command -v magick || command -v convert || true)
[ -n "$magick" ] || { echo "make_assets: ImageMagick is missing" >&2; exit 1; }

ink='#1a1a1a'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$icons" "$images"

# $1 source svg, $2 ink colour, $3 size, $4 output png
render_png() {
  sed "s/$ink/$2/g" "$1" | rsvg-convert -w "$3" -h "$3" -o "$tmp/render.png"
  pngquant --force --strip --speed 1 --quality 85-100 --output "$4" "$tmp/render.png"
  optipng -quiet -o5 "$4"
}

# Theme icons: black ink for the light theme, white ink for the dark theme.
for f in "$src"/icons/*.svg; do
  name=$(basename "$f" .svg)
  cp "$f" "$icons/${name}_black.svg"
  sed "s/$ink/#ffffff/g" "$f" >"$icons/${name}_white.svg"
done

cp "$src"/single/*.svg "$icons/"

# PNG icons in three inks: plain (dark ink), _dark (mid grey), _white (light ink).
for name in alert calerda message news price select service setting study; do
  render_png "$src/png/$name.svg" '#333333' 32 "$icons/$name.png"
  render_png "$src/png/$name.svg" '#8a8a8a' 32 "$icons/${name}_dark.png"
  render_png "$src/png/$name.svg" '#f2f2f2' 32 "$icons/${name}_white.png"
done
# One-variant PNG icons: a neutral grey that reads on either theme; the marked ones carry
# the theme orange in their drawing.
render_png "$src/png/star.svg" '#8a8a8a' 32 "$icons/star.png"
render_png "$src/png/user.svg" '#8a8a8a' 32 "$icons/user.png"
render_png "$src/png/star_s.svg" "$ink" 32 "$icons/star_s.png"
render_png "$src/png/selection.svg" "$ink" 32 "$icons/selection.png"

# Login picture.
rsvg-convert -o "$tmp/background.png" "$src/images/background.svg"
"$magick" "$tmp/background.png" -strip -quality 84 -sampling-factor 2x2 -interlace JPEG \
  "$images/background.jpg"

# Application logo (also installed beside the program as the window icon).
rsvg-convert -o "$tmp/logo.png" "$src/images/logo.svg"
pngquant --force --strip --speed 1 --quality 85-100 --output "$images/logo.png" "$tmp/logo.png"
optipng -quiet -o5 "$images/logo.png"

# Title-bar backgrounds: one drawing, gradient from / to and the colour of its faint waves.
titlebg() {
  sed -e "s/@FROM@/$2/" -e "s/@TO@/$3/" -e "s/@LINE@/$4/" "$src/images/titlebg.svg" |
    rsvg-convert -o "$tmp/titlebg.png"
  pngquant --force --strip --speed 1 --quality 90-100 --output "$images/$1.png" "$tmp/titlebg.png"
  optipng -quiet -o5 "$images/$1.png"
}
titlebg titlebg '#fe7241' '#ffa47f' '#ffffff'
titlebg titlebg2 '#fff3ec' '#ffd8c7' '#fe7241'
titlebg titlebg4 '#2c2c2c' '#5b3426' '#fe7241'
titlebg titlebg_dark '#2b2b2b' '#1f1f1f' '#ffffff'
titlebg titlebg_white '#fcfcfc' '#efefef' '#9a9a9a'

# Loading animation: twelve frames of the arc turned by 30 degrees each.
frames=()
for i in $(seq 0 11); do
  sed "s/@ANGLE@/$((i * 30))/" "$src/images/spinner.svg" | rsvg-convert -o "$tmp/frame$i.png"
  frames+=("$tmp/frame$i.png")
done
"$magick" -delay 7 -loop 0 -dispose Background "${frames[@]}" -strip \
  "$images/01ff2756629d096ac725b2c8e95102.gif"

# The resource bundle lists every picture under its folder, so paths read ":/tamk/icons/…".
{
  echo '<!DOCTYPE RCC>'
  echo '<RCC version="1.0">'
  echo '<qresource prefix="/tamk">'
  (cd "$root/assets" && LC_ALL=C ls -1 icons/* images/*) | sed 's|.*|    <file>&</file>|'
  echo '</qresource>'
  echo '</RCC>'
} >"$root/assets/tamk.qrc"

echo "make_assets: $(find "$icons" -type f | wc -l) icons, $(find "$images" -type f | wc -l) images"
