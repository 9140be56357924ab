# The browser page, built with emscripten: quiz.js and quiz.wasm from the core and the web back
# end, beside the page's own index.html and page.js, all in <build>/site.
set(QUIZ_SITE ${CMAKE_BINARY_DIR}/site)
add_executable(quiz_web web.cpp web_main.cpp web_keys.cpp web_file_system.cpp key_codes.cpp)
target_link_libraries(quiz_web PRIVATE quiz_core)
quiz_target_options(quiz_web)
# ASYNCIFY lets every wait of the program await a promise; the failure values unwind with
# emscripten's JavaScript exceptions, the kind that works together with ASYNCIFY. The saved
# stack of a suspended wait needs more than the default 4 KiB.
target_link_options(quiz_web PRIVATE
  -fexceptions
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  # Linked at -O2 whatever the build type: from -O3 (and -Os) on, this emscripten renames the
  # module's imports in a way that Debian's newer binaryen does not follow, and the page breaks.
  -O2)
set_target_properties(quiz_web PROPERTIES
  OUTPUT_NAME quiz
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${QUIZ_SITE})

# The page's own files are copied beside the program.
foreach(file index.html page.js)
  add_custom_command(
    OUTPUT ${QUIZ_SITE}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${QUIZ_SITE}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND QUIZ_PAGE_FILES ${QUIZ_SITE}/${file})
endforeach()
add_custom_target(quiz_page ALL DEPENDS ${QUIZ_PAGE_FILES})
