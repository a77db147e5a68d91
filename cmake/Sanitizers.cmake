# TONVEK_SANITIZE=address,undefined or thread builds everything with those
# sanitizers (a separate build tree; used by the test script).

set(TONVEK_SANITIZE "" CACHE STRING "Comma-separated sanitizers (address,undefined | thread)")

if(TONVEK_SANITIZE)
    set(_tonvek_san_flags -fsanitize=${TONVEK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_tonvek_san_flags})
    add_link_options(-fsanitize=${TONVEK_SANITIZE})
endif()
