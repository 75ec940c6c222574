# The voskel Python package: pybind11's extension module _voskel (the target
# voskel_python, as `voskel` is the program) under the package folder
# voskel/, for Debian's interpreter /usr/bin/python3 (Debian: pybind11-dev
# python3-dev python3-numpy). It links voskel-batch's engine and thread pool.
#
# The build folder's python/ mirrors the installed tree: the package in
# python/lib/python3/dist-packages/voskel and the library in
# python/share/voskel, so that PYTHONPATH=build/python/lib/python3/dist-packages
# imports the built package and it finds its library as the installed one
# does. (Not in the build folder itself: the test programs in build/tests
# would take build/share/voskel for their installed library.)
voskel_layer(python voskel_batch)
if(VOSKEL_FUZZ OR NOT VOSKEL_PYTHON)
  set(VOSKEL_PYTHON_MODULE OFF)
  return()
endif()
if(NOT VOSKEL_BATCH)
  set(VOSKEL_PYTHON_MODULE OFF)
  message(WARNING "voskel-batch is not built: neither is the voskel Python module")
  return()
endif()
set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the voskel module is built for")
find_package(Python COMPONENTS Interpreter Development.Module NumPy QUIET)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG QUIET)
if(NOT Python_FOUND OR NOT Python_NumPy_FOUND OR NOT pybind11_FOUND)
  set(VOSKEL_PYTHON_MODULE OFF)
  message(WARNING "pybind11, the Python headers or numpy not found for ${Python_EXECUTABLE} "
                  "(Debian: apt-get install pybind11-dev python3-dev python3-numpy): the voskel module is not built")
  return()
endif()
set(VOSKEL_PYTHON_MODULE ON)

set(VOSKEL_PYTHON_DIR lib/python3/dist-packages)
set(VOSKEL_PYTHON_BUILD_PREFIX ${PROJECT_BINARY_DIR}/python)
set(VOSKEL_PACKAGE_BUILD_DIR ${VOSKEL_PYTHON_BUILD_PREFIX}/${VOSKEL_PYTHON_DIR}/voskel)
pybind11_add_module(voskel_python MODULE ${PROJECT_SOURCE_DIR}/src/python/module.cpp)
target_link_libraries(voskel_python PRIVATE voskel_batch)
set_target_properties(voskel_python PROPERTIES OUTPUT_NAME _voskel LIBRARY_OUTPUT_DIRECTORY ${VOSKEL_PACKAGE_BUILD_DIR})
# The static libraries it links go into a shared object, so they are built
# position-independent; without semantic interposition, as nothing replaces
# their functions, the compiler still inlines within a file as it does for
# the programs that link the same libraries.
foreach(lib format console library thermo solver assigned mixture detonation run composition batch)
  get_target_property(kind voskel_${lib} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    set_target_properties(voskel_${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(voskel_${lib} PRIVATE -fno-semantic-interposition)
  endif()
endforeach()

# The package's Python file and the library beside the build tree's package.
file(GLOB VOSKEL_PACKAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/python/voskel/*.py)
add_custom_command(OUTPUT ${VOSKEL_PACKAGE_BUILD_DIR}/__init__.py ${VOSKEL_PYTHON_BUILD_PREFIX}/share/voskel/VOSKEL.DAT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VOSKEL_PACKAGE_BUILD_DIR} ${VOSKEL_PYTHON_BUILD_PREFIX}/share/voskel
  COMMAND ${CMAKE_COMMAND} -E copy ${VOSKEL_PACKAGE_FILES} ${VOSKEL_PACKAGE_BUILD_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/VOSKEL.DAT ${VOSKEL_PYTHON_BUILD_PREFIX}/share/voskel/
  DEPENDS ${VOSKEL_PACKAGE_FILES} ${PROJECT_SOURCE_DIR}/VOSKEL.DAT VERBATIM)
add_custom_target(voskel_python_package ALL DEPENDS ${VOSKEL_PACKAGE_BUILD_DIR}/__init__.py)
add_dependencies(voskel_python voskel_python_package)

# Installed where Debian's interpreter looks for the prefix's packages.
install(TARGETS voskel_python LIBRARY DESTINATION ${VOSKEL_PYTHON_DIR}/voskel)
install(FILES ${VOSKEL_PACKAGE_FILES} DESTINATION ${VOSKEL_PYTHON_DIR}/voskel)
if(VOSKEL_DEB_DEPENDS)
  string(APPEND VOSKEL_DEB_DEPENDS ", ")
endif()
# The extension is built for this interpreter's version (its file name
# carries the version's tag), so the package needs that version.
math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
string(APPEND VOSKEL_DEB_DEPENDS "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), "
       "python3 (<< ${Python_VERSION_MAJOR}.${next_minor}), python3-numpy")
