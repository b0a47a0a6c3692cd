# Sourced by the scripts that run outside programs (validators, hosts, Wine); not run.

# in_ci: whether this is a CI run (CI set, as CI services and .ci/run do, to anything but 0 or false).
in_ci() { [ -n "${CI:-}" ] && [ "${CI:-}" != 0 ] && [ "${CI:-}" != false ]; }

# unavailable <what is missing>: a developer's run skips the test (exit 77, which CTest and the
# tests read as skipped) and says why; a CI run must cover every host and validator, so it fails.
unavailable() {
  if in_ci; then
    echo "FAILED: $1; a CI run needs it (outside CI the test is skipped)" >&2
    exit 1
  fi
  echo "SKIPPED: $1" >&2
  exit 77
}
