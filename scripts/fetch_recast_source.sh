#!/usr/bin/env bash
# Gets Debian's source package of Recast/Detour, the version of the installed librecast-dev, and unpacks it
# with Debian's patches applied into DEST/src (default build/recast-source/src), for builds that compile the
# library with the project's own flags (the arm64 preset: the distribution's arm64 build fuses multiplies and
# adds, which the x86-64 build does not).
#
# Nothing is unpacked before it is authenticated: the package's files must have the sizes and SHA-256 sums
# of the Sources index, whose Release file apt checks against the Debian archive keys installed on this
# machine. apt-get source downloads what is missing (checking it the same way) and unpacks with dpkg-source,
# which applies Debian's patches. Copies of the files already at hand (RECAST_SOURCE_ARCHIVES=DIR, e.g.
# from a machine whose mirror serves source archives) are used in place of a download once their sums match.
# apt runs on a private configuration under DEST (its own sources list, lists and caches): the system's apt
# configuration and state are neither read nor changed, and no root rights are needed. Nothing is fetched
# when DEST/src already holds this version.
#
# Exit status: 0 when the source is ready; 3 when the files could not be had (the mirror does not serve
# them, no network), so that a caller may go on without them; 1 for anything else, a failed check first.
# Usage: [RECAST_SOURCE_ARCHIVES=DIR] scripts/fetch_recast_source.sh [DEST]
set -euo pipefail

package=recastnavigation
version=1.5.1+git20210215.e75adf8-1
mirror=http://deb.debian.org/debian
suite=bookworm
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build/recast-source}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
stamp="$dest/src/.fetched"
me=$(basename "$0")

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$package $version" ]; then
    exit 0
fi
for tool in apt-get dpkg-source sha256sum; do
    command -v "$tool" >/dev/null || { echo "$me: $tool is missing (Debian: apt, dpkg-dev, coreutils)" >&2; exit 1; }
done
[ -r "$keyring" ] || { echo "$me: $keyring is missing (Debian: debian-archive-keyring)" >&2; exit 1; }

apt_dir="$dest/apt"
work="$dest/unpack"
# The index lists are kept between runs (apt then asks only whether they changed); the rest is made anew.
rm -rf "$work" "$dest/src" "$apt_dir/cache"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/sources.d" \
         "$apt_dir/preferences.d" "$apt_dir/trusted.d" "$apt_dir/auth.d" "$work"
: > "$apt_dir/status"
printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$suite" > "$apt_dir/sources.list"
# APT_CONFIG is read before anything else, so its Dir::Etc settings also keep apt away from /etc/apt. The
# sources list's signed-by names the one keyring that may sign the index.
cat > "$apt_dir/apt.conf" <<EOF
Dir::Etc::Parts "$apt_dir/parts";
Dir::Etc::Main "/dev/null";
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.d";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$apt_dir/preferences.d";
Dir::Etc::Trusted "$apt_dir/trusted.gpg";
Dir::Etc::TrustedParts "$apt_dir/trusted.d";
Dir::Etc::Netrc "$apt_dir/auth.conf";
Dir::Etc::NetrcParts "$apt_dir/auth.d";
Dir::State "$apt_dir";
Dir::State::Lists "$apt_dir/lists";
Dir::State::status "$apt_dir/status";
Dir::Cache "$apt_dir/cache";
Acquire::Languages "none";
APT::Get::AllowUnauthenticated "false";
Acquire::AllowInsecureRepositories "false";
Acquire::AllowDowngradeToInsecureRepositories "false";
EOF
export APT_CONFIG="$apt_dir/apt.conf"
# As root, apt downloads as its own unprivileged user, which must be able to write the download folder.
if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$work"
fi

echo "$me: $package $version from $mirror ($suite), checked against the signed Sources index"
if ! apt-get -qq update; then
    echo "$me: could not read the signed Sources index of $mirror $suite" >&2
    exit 3
fi

# The files and their sums, as the authenticated index states them: 'URI' NAME SIZE SHA256:SUM
uris=$(cd "$work" && apt-get -qq source --print-uris --only-source "$package=$version") || {
    echo "$me: $package $version is not in the signed Sources index of $mirror $suite" >&2
    exit 1
}
files=()
while read -r _ name size sum; do
    [ -n "$name" ] || continue
    files+=("$name")
    sum=${sum#SHA256:}
    if [ "${#sum}" != 64 ]; then
        echo "$me: the index gives no SHA-256 sum for $name" >&2
        exit 1
    fi
    echo "$sum  $name" >> "$work/SHA256SUMS"
    if [ -n "${RECAST_SOURCE_ARCHIVES:-}" ] && [ -f "$RECAST_SOURCE_ARCHIVES/$name" ]; then
        cp "$RECAST_SOURCE_ARCHIVES/$name" "$work/$name"
        if ! (cd "$work" && grep -F "  $name" SHA256SUMS | sha256sum --quiet -c -); then
            echo "$me: $RECAST_SOURCE_ARCHIVES/$name does not match the signed index (size $size, sha256 $sum)" >&2
            exit 1
        fi
    fi
done <<< "$uris"
if [ "${#files[@]}" -lt 2 ]; then
    echo "$me: unexpected file list for $package $version: $uris" >&2
    exit 1
fi

# Files already in place are checked again by apt and not downloaded; the others are downloaded and checked.
if ! (cd "$work" && apt-get -q source --only-source "$package=$version") > "$work/apt-source.log" 2>&1; then
    cat "$work/apt-source.log" >&2
    if grep -qiE 'mismatch|NOSPLIT|signature' "$work/apt-source.log"; then
        echo "$me: a file of $package $version failed its check" >&2
        exit 1
    fi
    for name in "${files[@]}"; do
        if [ ! -f "$work/$name" ]; then
            echo "$me: $name could not be downloaded from $mirror; a copy from elsewhere is used when" \
                 "RECAST_SOURCE_ARCHIVES names its folder (it is checked against the signed index)" >&2
            exit 3
        fi
    done
    exit 1
fi
# What was unpacked is what the index vouches for.
(cd "$work" && sha256sum --quiet -c SHA256SUMS) || { echo "$me: the archives do not match the index" >&2; exit 1; }

unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*")
if [ -z "$unpacked" ] || [ ! -f "$unpacked/Recast/Include/Recast.h" ]; then
    echo "$me: the unpacked source in $work does not hold Recast/Include/Recast.h" >&2
    exit 1
fi
# The same version as the installed package: its headers (checked by dpkg when installed) are these.
installed=/usr/include/recastnavigation
if [ -d "$installed" ]; then
    for header in "$unpacked"/{Recast,Detour,DetourCrowd}/Include/*.h; do
        if ! cmp -s "$header" "$installed/$(basename "$header")"; then
            echo "$me: ${header#"$unpacked"/} differs from $installed/$(basename "$header")" \
                 "(is the installed librecast-dev another version than $version?)" >&2
            exit 1
        fi
    done
fi
mv "$unpacked" "$dest/src"
echo "$package $version" > "$stamp"
rm -rf "$work"
echo "$me: Recast/Detour source ready in $dest/src"
