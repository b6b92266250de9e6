# zandrel_check_core_links(DIR): in a build without the GUI (the `core`
# preset), fails configuration when any target under DIR links one of Qt's
# GUI modules. The core libraries and zandrel-cli must keep working without
# a display; scripts/test configures this build, so such a link fails CI.
function(zandrel_check_core_links dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${target} ${property})
      if(NOT libraries)
        continue()
      endif()
      foreach(library ${libraries})
        if(library MATCHES "Qt6?(::)?(Gui|Widgets|OpenGL|WebEngine|Multimedia|Quick)")
          message(FATAL_ERROR "${target} links ${library}: the core build (ZANDREL_GUI=OFF) uses no Qt GUI module")
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    zandrel_check_core_links(${subdirectory})
  endforeach()
endfunction()
