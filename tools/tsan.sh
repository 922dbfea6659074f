#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (build/tsan) and runs them; exits non-zero when a test
# fails or ThreadSanitizer reports anything. Extra arguments go to ctest, e.g.
#   tools/tsan.sh -R 'state|engine'
# The end-to-end tests are left out unless a -R names them.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TESTS=ON -DVELMOR_TSAN=ON
cmake --build build/tsan ${VELMOR_BUILD_JOBS:+-j "$VELMOR_BUILD_JOBS"}

log=build/tsan/tsan-reports.log
rm -f "$log"

# Every report makes the test's process exit with 66, and all of them also land in one log.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp:log_path=$PWD/build/tsan/tsan-report:${TSAN_OPTIONS:-}"

args=("$@")
if ! printf '%s\n' "${args[@]}" | grep -q -- '^-R'; then
    args+=(-E '^smoke\.')
fi

status=0
ctest --test-dir build/tsan --output-on-failure -j "${VELMOR_TEST_JOBS:-$(nproc)}" "${args[@]}" || status=$?

if compgen -G "build/tsan/tsan-report.*" >/dev/null; then
    cat build/tsan/tsan-report.* >"$log"
    rm -f build/tsan/tsan-report.*
    echo "ThreadSanitizer reports: $(grep -c '^WARNING: ThreadSanitizer' "$log") (see $log)" >&2
    status=1
fi

exit $status
