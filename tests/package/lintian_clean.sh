#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes of a build, read by lintian:
# any error or warning fails, and everything lintian says is printed,
# information tags too. The package is made in a folder of its own, so that
# no package file lands at the top of the build folder; the install manifest
# that cpack writes there is put back as it was. cpack first runs the build's
# preinstall target, which does nothing when the build is up to date, as it
# is once the tests run. The newest entry of the packaged changelog must also
# be the package's version, which lintian does not compare.
#
# Usage: lintian_clean.sh CPACK BUILD_DIR SCRATCH_DIR
# Exits with 77 (skipped) when lintian is not installed.
set -u
cpack=$1
build_dir=$2
scratch=$3

if ! command -v lintian >/dev/null; then
    echo "lintian is not installed; the package is not checked"
    exit 77
fi
echo "$(lintian --version)"

manifest=$build_dir/install_manifest.txt
saved_manifest=$scratch.install_manifest.txt
rm -rf "$scratch" "$saved_manifest"
mkdir -p "$scratch"
if [ -e "$manifest" ]; then
    cp -p "$manifest" "$saved_manifest"
fi
restore_manifest() {
    if [ -e "$saved_manifest" ]; then
        mv -f "$saved_manifest" "$manifest"
    else
        rm -f "$manifest"
    fi
}
trap restore_manifest EXIT

if ! "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "cpack could not make the package"
    exit 1
fi

shopt -s nullglob
packages=("$scratch"/*.deb)
if [ ${#packages[@]} -ne 1 ]; then
    echo "cpack should have made one package in $scratch, it made ${#packages[@]}: ${packages[*]}"
    exit 1
fi
package=${packages[0]}
echo "package: $package"

faults=0
lintian --display-info --fail-on error,warning "$package"
lintian_status=$?
if [ $lintian_status -ne 0 ]; then
    echo "lintian finds the package faulty (exit status $lintian_status)"
    faults=$((faults + 1))
fi

name=$(dpkg-deb --field "$package" Package)
version=$(dpkg-deb --field "$package" Version)
newest=$(dpkg-deb --fsys-tarfile "$package" | tar -xOf - "./usr/share/doc/$name/changelog.gz" | gzip -dc | head -n 1)
if [[ $newest != "$name ($version) "* ]]; then
    echo "the packaged changelog starts with \"$newest\", not with an entry for $name $version"
    faults=$((faults + 1))
fi

[ $faults -eq 0 ]
