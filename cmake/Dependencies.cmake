# The general-purpose libraries behind the kernel layer. Only src/kernel, tests/kit and bench use them.
find_package(Threads REQUIRED)

find_path(OCCT_INCLUDE_DIR Standard_Version.hxx PATH_SUFFIXES opencascade REQUIRED)
add_library(third_party_occt INTERFACE)
target_include_directories(third_party_occt SYSTEM INTERFACE ${OCCT_INCLUDE_DIR})
foreach(toolkit TKernel TKMath TKG2d TKG3d TKGeomBase TKBRep TKGeomAlgo TKTopAlgo TKPrim TKBO TKBool TKShHealing
                TKMesh TKOffset TKFillet TKFeat TKHLR TKXSBase TKSTEPBase TKSTEPAttr TKSTEP209 TKSTEP TKIGES)
  find_library(OCCT_${toolkit} ${toolkit} REQUIRED)
  target_link_libraries(third_party_occt INTERFACE ${OCCT_${toolkit}})
endforeach()

find_package(Eigen3 3.4 REQUIRED NO_MODULE)

find_path(CLIPPER_INCLUDE_DIR clipper.hpp PATH_SUFFIXES polyclipping REQUIRED)
find_library(CLIPPER_LIBRARY polyclipping REQUIRED)
add_library(third_party_clipper INTERFACE)
target_include_directories(third_party_clipper SYSTEM INTERFACE ${CLIPPER_INCLUDE_DIR})
target_link_libraries(third_party_clipper INTERFACE ${CLIPPER_LIBRARY})
