# Writes the updater's generated build settings: the trusted public key (64 hex digits,
# read from KEY_FILE) and the package size bound.
file(READ "${KEY_FILE}" key)
string(STRIP "${key}" key)
if(NOT key MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "${KEY_FILE}: not a hex Ed25519 public key")
endif()
string(LENGTH "${key}" length)
if(NOT length EQUAL 64)
  message(FATAL_ERROR "${KEY_FILE}: an Ed25519 public key has 64 hex digits")
endif()
file(WRITE "${OUT}.tmp" "#pragma once\n\n// Written by the build from its settings.\n#define VORN_UPDATE_PUBLIC_KEY \"${key}\"\n#define VORN_UPDATE_MAX_BYTES ${MAX_BYTES}LL\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
