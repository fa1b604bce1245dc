#!/usr/bin/env bash
# Prints every solar term of 1990–2035 as "YYYY-MM-DD<TAB>name", the date in China
# time, as computed by an independent Chinese calendar library: lunar-javascript 1.7.7
# from the npm registry. It is the reference the solar-term test checks our own
# astronomy against; neither the program nor its build needs the library.
#
# The committed table was made with:
#   tools/solar-terms/make_table.sh > tests/core/data/solar_terms_1990_2035.tsv
#
# The library is installed into a throw-away folder (or into $LUNAR_PKG_DIR when set,
# which is then kept), never into the project's own package.json.
#
# --with-time adds the library's clock time of each term (Beijing time, UTC+8) as a
# third column, for looking into terms near midnight; the committed table has two.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
package=lunar-javascript@1.7.7

if [[ -n ${LUNAR_PKG_DIR:-} ]]; then
  pkg_dir=$LUNAR_PKG_DIR
  mkdir -p "$pkg_dir"
else
  pkg_dir=$(mktemp -d)
  trap 'rm -rf "$pkg_dir"' EXIT
fi
if [[ ! -f $pkg_dir/node_modules/lunar-javascript/package.json ]]; then
  npm install --prefix "$pkg_dir" --no-audit --no-fund --silent "$package" >&2
fi
node "$here/make_table.mjs" "$pkg_dir" "$@"
