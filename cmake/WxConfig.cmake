# Imported targets for the parts of wxWidgets we use, from Debian's wx-config.
find_program(WX_CONFIG_EXECUTABLE NAMES wx-config REQUIRED)

function(zvk_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG_EXECUTABLE} --cxxflags ${libs}
                  OUTPUT_VARIABLE cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG_EXECUTABLE} --libs ${libs}
                  OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  set(includes)
  set(defines)
  set(options)
  foreach(flag ${cxxflags})
    if(flag MATCHES "^-I(.*)")
      list(APPEND includes ${CMAKE_MATCH_1})
    elseif(flag MATCHES "^-DwxUSE_GUI=")
      # Set per library instead: the engine builds without GUI, the app with it.
    elseif(flag MATCHES "^-D(.*)")
      list(APPEND defines ${CMAKE_MATCH_1})
    else()
      list(APPEND options ${flag})
    endif()
  endforeach()
  add_library(wx::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(wx::${name} SYSTEM INTERFACE ${includes})
  target_compile_definitions(wx::${name} INTERFACE ${defines})
  target_compile_options(wx::${name} INTERFACE ${options})
  target_link_libraries(wx::${name} INTERFACE ${ldflags})
endfunction()

zvk_wx_target(base "base")
zvk_wx_target(net "base,net")
zvk_wx_target(gui "std,net,webview")
