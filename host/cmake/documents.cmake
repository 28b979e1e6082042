# Compiled-in tables of brotli-compressed documents. One compress step per
# document, so an edit recompresses only that file.

# larkspen_embed_table(<name> <function> <out_sources_var> <manifest_var> key source [key source ...])
function(larkspen_embed_table name function out_var manifest_var)
  set(gen_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  file(MAKE_DIRECTORY "${gen_dir}/br")
  set(table_args)
  set(compressed_files)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} key)
    list(GET pairs ${j} source)
    string(MAKE_C_IDENTIFIER "${key}" id)
    set(br "${gen_dir}/br/${id}.br")
    add_custom_command(OUTPUT "${br}"
      COMMAND embed_documents compress "${source}" "${br}"
      DEPENDS embed_documents "${source}"
      COMMENT "Compressing ${key}" VERBATIM)
    list(APPEND compressed_files "${br}")
    list(APPEND table_args "${key}" "${br}" "${source}")
  endforeach()

  set(table_s "${gen_dir}/${function}.S")
  set(table_cpp "${gen_dir}/${function}.cpp")
  set(manifest "${gen_dir}/${function}.tsv")
  add_custom_command(OUTPUT "${table_s}" "${table_cpp}" "${manifest}"
    COMMAND embed_documents table "${table_s}" "${table_cpp}" "${manifest}" "${function}" ${table_args}
    DEPENDS embed_documents ${compressed_files}
    COMMENT "Writing the ${name} table" VERBATIM)
  set_property(SOURCE "${table_s}" APPEND PROPERTY OBJECT_DEPENDS ${compressed_files})
  set(${out_var} "${table_s}" "${table_cpp}" PARENT_SCOPE)
  set(${manifest_var} "${manifest}" PARENT_SCOPE)
endfunction()

# Every file of the page folder under "/<relative path>", plus the npm assets
# named in the vendor manifest under their own keys. A key ending in "/" maps
# a folder: its value is a pattern whose "*" may stand only in the file name,
# and each matching file is served under the key followed by its name.
function(larkspen_page_documents edit_dir vendor_manifest repo_root out_var)
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${edit_dir}/*")
  set(pairs)
  foreach(file IN LISTS page_files)
    file(RELATIVE_PATH rel "${edit_dir}" "${file}")
    list(APPEND pairs "/${rel}" "${file}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vendor_manifest}")
  file(READ "${vendor_manifest}" vendor_json)
  string(JSON vendor_count LENGTH "${vendor_json}")
  math(EXPR vendor_last "${vendor_count} - 1")
  foreach(i RANGE ${vendor_last})
    string(JSON key MEMBER "${vendor_json}" ${i})
    string(JSON rel GET "${vendor_json}" "${key}")
    if(key MATCHES "/$")
      # A folder key takes every file its pattern matches, by file name.
      file(GLOB matches CONFIGURE_DEPENDS LIST_DIRECTORIES false "${repo_root}/${rel}")
      if(NOT matches)
        message(FATAL_ERROR "vendor entry ${key}: nothing matches ${rel}")
      endif()
      foreach(file IN LISTS matches)
        get_filename_component(name "${file}" NAME)
        list(APPEND pairs "${key}${name}" "${file}")
      endforeach()
    else()
      list(APPEND pairs "${key}" "${repo_root}/${rel}")
    endif()
  endforeach()
  set(${out_var} ${pairs} PARENT_SCOPE)
endfunction()
