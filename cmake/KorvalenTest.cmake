# korvalen_add_test(NAME LABEL <unit|backend|ui> SOURCES ... [LIBS ...])
# One Qt Test executable registered with CTest under its label. UI tests run on the
# offscreen platform; backend tests find the running backend through KORVALEN_BACKEND_ENV.
function(korvalen_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test korvalen_test_support ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" "TZ=UTC")
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
