#!/bin/sh
# Runs an authoring tool on a script handed over one way or another, as a
# user would, and prints the tool's output followed by "exit N":
#
#   feed-script.sh WAY TOOL [OPTIONS...] -- TEXT
#
# TEXT is the script in printf's notation (\n, octal \357).  WAY:
#   file     a file "script.txt"          blanks   a file "my demo.txt"
#   stdin    standard input, as "-"       pipe     /dev/stdin on a pipe
#   fifo     a named pipe                 zero     /dev/zero (TEXT unused)
#   sparse   a sparse file just over the tools' bound of 100 MB
#   endless  "-" on a pipe that never ends
set -u
way=$1
shift
tool=$1
shift
options=""
while [ "$#" -gt 1 ] && [ "$1" != "--" ]; do
    options="$options $1"
    shift
done
[ "${1:-}" = "--" ] && shift
text=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 99
# shellcheck disable=SC2059,SC2086
case $way in
    file) printf "$text" > script.txt; "$tool" $options script.txt 2>&1 ;;
    blanks) printf "$text" > "my demo.txt"; "$tool" $options "my demo.txt" 2>&1 ;;
    stdin) printf "$text" | "$tool" $options - 2>&1 ;;
    pipe) printf "$text" | "$tool" $options /dev/stdin 2>&1 ;;
    fifo)
        mkfifo script.fifo || exit 99
        printf "$text" > script.fifo &
        "$tool" $options script.fifo 2>&1
        ;;
    zero) "$tool" $options /dev/zero 2>&1 ;;
    sparse)
        truncate -s $((100 * 1024 * 1024 + 1)) big.txt || exit 99
        "$tool" $options big.txt 2>&1
        ;;
    endless) yes "typing on" | "$tool" $options - 2>&1 ;;
    *) echo "feed-script.sh: no way $way"; exit 99 ;;
esac
echo "exit $?"
