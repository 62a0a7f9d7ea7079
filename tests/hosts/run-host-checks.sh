#!/usr/bin/env bash
# Loads the built plug-ins in independent hosts. Filled in by the host-check work.
set -uo pipefail
echo "0 passed, 0 failed"
