#!/usr/bin/env bash
# A scripted stand-in for VNS: prints a transcript, records every line it reads
# on standard input, and ends on "exit" (or, when told to, ignores it and hangs).
#   FAKE_VNS_TRANSCRIPT  file whose bytes are written to standard output first
#   FAKE_VNS_STDIN_LOG   file each input line is appended to (its working folder goes to <file>.cwd)
#   FAKE_VNS_IGNORE_EXIT "1": neither "exit" nor the end of input ends it
#   FAKE_VNS_REPLIES     file of "<input line><TAB><output line>" rows: each input line
#                        read is answered by the outputs of its rows ("{now}" becomes
#                        the Unix time)
#   FAKE_VNS_FILES       "1": "export_channel <path>" writes a line to the path and
#                        "import_channel <path>" prints the file's first line, the path
#                        taken as VNS takes it (trimmed, one pair of outer quotes removed)
if [[ -n ${FAKE_VNS_TRANSCRIPT:-} ]]; then
  cat -- "$FAKE_VNS_TRANSCRIPT"
fi
if [[ -n ${FAKE_VNS_STDIN_LOG:-} ]]; then
  printf '%s\n' "$PWD" > "$FAKE_VNS_STDIN_LOG.cwd"
fi
while IFS= read -r line || [[ -n $line ]]; do
  if [[ -n ${FAKE_VNS_STDIN_LOG:-} ]]; then
    printf '%s\n' "$line" >> "$FAKE_VNS_STDIN_LOG"
  fi
  if [[ -n ${FAKE_VNS_REPLIES:-} && -f $FAKE_VNS_REPLIES ]]; then
    while IFS=$'\t' read -r ask answer; do
      if [[ $ask == "$line" ]]; then
        now=$(date +%s)
        printf '%s\n' "${answer//\{now\}/$now}"
      fi
    done < "$FAKE_VNS_REPLIES"
  fi
  if [[ ${FAKE_VNS_FILES:-} == 1 && ( $line == 'export_channel '* || $line == 'import_channel '* ) ]]; then
    path=${line#* }
    path=${path#"${path%%[! ]*}"}
    path=${path%"${path##*[! ]}"}
    if [[ ${#path} -ge 2 && $path == \"*\" ]]; then
      path=${path:1:${#path}-2}
    fi
    if [[ $line == export_channel* ]]; then
      printf 'written by export_channel\n' > "$path" && printf '[VN] Exported to %s\n' "$path"
    elif [[ -f $path ]]; then
      printf '[VN] Imported %s\n' "$(head -n 1 -- "$path")"
    else
      printf '[VN] Snapshot file is missing or too large.\n'
    fi
  fi
  if [[ $line == exit && ${FAKE_VNS_IGNORE_EXIT:-} != 1 ]]; then
    printf 'Exiting program.\n'
    exit 0
  fi
done
if [[ ${FAKE_VNS_IGNORE_EXIT:-} == 1 ]]; then
  trap '' TERM
  exec sleep 3600
fi
exit 0
