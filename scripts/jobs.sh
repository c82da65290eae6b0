# shellcheck shell=bash
# Sourced by the scripts that build or run work side by side: kvaros_jobs is how many at once,
# all the cores this process may use (nproc honours the affinity), or KVAROS_JOBS where the
# machine is shared with other work.
kvaros_jobs=${KVAROS_JOBS:-$(nproc)}
case $kvaros_jobs in
'' | *[!0-9]* | 0)
    echo "KVAROS_JOBS must be a whole number above 0, not '$kvaros_jobs'" >&2
    exit 2
    ;;
esac
