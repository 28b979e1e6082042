# Compresses every page document and vendored asset into the document table.
# One compress step per document, so an edit recompresses only that file.
function(larkspen_embed_documents)
  cmake_parse_arguments(ARG "" "EDIT_DIR;VENDOR_MANIFEST;REPO_ROOT;OUT_VAR;MANIFEST_VAR" "" ${ARGN})
  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/documents")
  file(MAKE_DIRECTORY "${gen_dir}/br")

  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_EDIT_DIR}/*")
  set(keys)
  set(sources)
  foreach(file IN LISTS page_files)
    file(RELATIVE_PATH rel "${ARG_EDIT_DIR}" "${file}")
    list(APPEND keys "/${rel}")
    list(APPEND sources "${file}")
  endforeach()

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_VENDOR_MANIFEST}")
  file(READ "${ARG_VENDOR_MANIFEST}" vendor_json)
  string(JSON vendor_count LENGTH "${vendor_json}")
  math(EXPR vendor_last "${vendor_count} - 1")
  foreach(i RANGE ${vendor_last})
    string(JSON key MEMBER "${vendor_json}" ${i})
    string(JSON rel GET "${vendor_json}" "${key}")
    list(APPEND keys "${key}")
    list(APPEND sources "${ARG_REPO_ROOT}/${rel}")
  endforeach()

  set(table_args)
  set(compressed_files)
  list(LENGTH keys count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET keys ${i} key)
    list(GET sources ${i} source)
    string(MAKE_C_IDENTIFIER "${key}" id)
    set(br "${gen_dir}/br/${id}.br")
    add_custom_command(OUTPUT "${br}"
      COMMAND embed_documents compress "${source}" "${br}"
      DEPENDS embed_documents "${source}"
      COMMENT "Compressing ${key}" VERBATIM)
    list(APPEND compressed_files "${br}")
    list(APPEND table_args "${key}" "${br}" "${source}")
  endforeach()

  set(table_s "${gen_dir}/document_table.S")
  set(table_cpp "${gen_dir}/document_table.cpp")
  set(manifest "${gen_dir}/documents.tsv")
  add_custom_command(OUTPUT "${table_s}" "${table_cpp}" "${manifest}"
    COMMAND embed_documents table "${table_s}" "${table_cpp}" "${manifest}" ${table_args}
    DEPENDS embed_documents ${compressed_files}
    COMMENT "Writing the document table" VERBATIM)
  set_property(SOURCE "${table_s}" APPEND PROPERTY OBJECT_DEPENDS ${compressed_files})

  set(${ARG_OUT_VAR} "${table_s}" "${table_cpp}" PARENT_SCOPE)
  set(${ARG_MANIFEST_VAR} "${manifest}" PARENT_SCOPE)
endfunction()
