# Build settings of the encrypted asset archive. The archive producer (tools/asset_packer)
# and the application's archive reader (src/asset_bundler) both take the key and the IV
# from here, so the two can never disagree; the C++ sources hold no key of their own.

set(_corvane_default_asset_key "Wd5!qZ[7nL2^xT8s")
set(CORVANE_ASSET_KEY "${_corvane_default_asset_key}" CACHE STRING
    "Key text of the encrypted asset archive: 16 characters whose UTF-8 bytes are the AES-128 key")
set(CORVANE_ASSET_IV "5a3c0e71b2d94f68a1173be5c0208d4f" CACHE STRING
    "IV of the encrypted asset archive: 16 bytes as 32 hexadecimal digits")
set(CORVANE_ASSET_CONFIG "zelmor" CACHE STRING
    "Demo configuration packed into the asset archive: a folder of assets/config")
set_property(CACHE CORVANE_ASSET_CONFIG PROPERTY STRINGS zelmor quorrin token)

string(LENGTH "${CORVANE_ASSET_KEY}" _corvane_key_bytes)
if(NOT _corvane_key_bytes EQUAL 16)
  message(FATAL_ERROR "CORVANE_ASSET_KEY must be 16 bytes long in UTF-8, it has ${_corvane_key_bytes}")
endif()
if(NOT CORVANE_ASSET_IV MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "CORVANE_ASSET_IV must be 32 hexadecimal digits")
endif()
string(LENGTH "${CORVANE_ASSET_IV}" _corvane_iv_digits)
if(NOT _corvane_iv_digits EQUAL 32)
  message(FATAL_ERROR "CORVANE_ASSET_IV must be 32 hexadecimal digits, it has ${_corvane_iv_digits}")
endif()
if(NOT IS_DIRECTORY "${PROJECT_SOURCE_DIR}/assets/config/${CORVANE_ASSET_CONFIG}")
  message(FATAL_ERROR "CORVANE_ASSET_CONFIG: there is no folder assets/config/${CORVANE_ASSET_CONFIG}")
endif()

# The archive hides the configuration from a casual look; it does not protect it (the key
# is in the binary and nothing checks the contents). A release with the key everyone can
# read in this file does not even hide it.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$"
   AND CORVANE_ASSET_KEY STREQUAL _corvane_default_asset_key)
  message(WARNING "This ${CMAKE_BUILD_TYPE} build packs the asset archive with the default key from "
                  "cmake/AssetArchive.cmake. Set CORVANE_ASSET_KEY (and CORVANE_ASSET_IV) for a release. "
                  "The archive only hides the configuration: it does not protect it.")
endif()

string(HEX "${CORVANE_ASSET_KEY}" CORVANE_ASSET_KEY_HEX)
string(TOLOWER "${CORVANE_ASSET_IV}" CORVANE_ASSET_IV_HEX)

# "0x57, 0x64, ..." from 32 hexadecimal digits.
function(_corvane_hex_to_byte_list hex out)
  set(bytes "")
  foreach(i RANGE 0 30 2)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    list(APPEND bytes "0x${byte}")
  endforeach()
  list(JOIN bytes ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
_corvane_hex_to_byte_list("${CORVANE_ASSET_KEY_HEX}" CORVANE_ASSET_KEY_BYTES)
_corvane_hex_to_byte_list("${CORVANE_ASSET_IV_HEX}" CORVANE_ASSET_IV_BYTES)

# The settings reach the reader as a generated header in the build tree, seen only by the
# targets that link asset_archive_settings.
set(_corvane_settings_dir ${PROJECT_BINARY_DIR}/generated/asset_archive_settings)
configure_file(${CMAKE_CURRENT_LIST_DIR}/asset_archive_settings.h.in
               ${_corvane_settings_dir}/asset_archive_settings.h @ONLY)
add_library(asset_archive_settings INTERFACE)
target_include_directories(asset_archive_settings INTERFACE ${_corvane_settings_dir})

# Where the build writes the archive; the application's target copies it beside itself.
set(CORVANE_ASSET_ARCHIVE ${PROJECT_BINARY_DIR}/assets/localize CACHE INTERNAL
    "the encrypted asset archive that the build produces")
