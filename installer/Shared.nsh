; What the setup and its uninstaller share (included by MediaVantrell.nsi): the log, file steps that try again,
; the journal of a run and its undoing, the running program's and the setup's mutexes, and the removal of an
; installation's listed files. NSIS keeps the installer's and the uninstaller's functions apart, so these are
; made twice, once with "un.".

; What the shared functions insert: their prefix is SHARED_UN, set by SharedFunctions.
!macro RefuseWhenItHolds TEXT
  System::Call 'shlwapi::StrStrW(w r1, w "${TEXT}") p .r0'
  ${If} $0 != 0
    Goto done
  ${EndIf}
!macroend
; Calls FUNCTION with $R5 set to each path of the list FILE ("F" lines) that stays below its folder.
!macro ForEachListedFile FILE FUNCTION
  Push $9
  Push $R5
  ClearErrors
  FileOpen $9 "${FILE}" r
  ${IfNot} ${Errors}
    ${Do}
      Push $9
      Call ${SHARED_UN}ReadLine
      ${If} $LineEnd == 1
        ${Break}
      ${EndIf}
      StrCpy $R5 $Line 2
      ${If} $R5 == "F "
        StrCpy $R5 $Line "" 2
        Push $R0
        StrCpy $R0 $R5
        Call ${SHARED_UN}SafeListPath
        ${If} $R0 == 1
          Pop $R0
          Call ${FUNCTION}
        ${Else}
          Pop $R0
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $9
  ${EndIf}
  Pop $R5
  Pop $9
!macroend
!macro RemoveBuiltInFile FILE
  StrCpy $R5 "${FILE}"
  Call ${SHARED_UN}RemoveInstalledFile
!macroend
!macro RemoveBuiltInFolder FOLDER
  RMDir "$R7\${FOLDER}"
!macroend

!macro SharedFunctions UN KIND NOTHING RUNNING CLOSE
!define /redef SHARED_UN "${UN}"
; Appends $R8 to the log: one line, with the date, the time and the version first, so that each run's lines
; can be told from the earlier runs' ones.
Function ${UN}LogLine
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  DetailPrint "$R8"
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  ClearErrors
  FileOpen $7 "${SILENT_LOG}" a
  ${IfNot} ${Errors}
    FileSeek $7 0 END
    FileWriteUTF16LE $7 "$2-$1-$0 $4:$5:$6 ${PRODUCT} ${VERSION} ${KIND}: $R8$\r$\n"
    FileClose $7
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Ends the run with $R8 (logged, and shown in a window) and the exit code $R9.
Function ${UN}EndRun
  Call ${UN}LogLine
  ${IfNot} ${Silent}
    MessageBox MB_OK|MB_ICONSTOP "$R8"
  ${EndIf}
  SetErrorLevel $R9
  Quit
FunctionEnd

; $R0 as one spelling: full, long names, no backslash at the end, so that two names of one folder compare equal.
Function ${UN}NormalFolder
  Push $0
  Push $1
  System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  ${If} $1 > 0
  ${AndIf} $1 < ${NSIS_MAX_STRLEN}
    StrCpy $R0 $0
  ${EndIf}
  System::Call 'kernel32::GetLongPathNameW(w R0, w .r0, i ${NSIS_MAX_STRLEN}) i .r1'
  ${If} $1 > 0
  ${AndIf} $1 < ${NSIS_MAX_STRLEN}
    StrCpy $R0 $0
  ${EndIf}
  ${Do}
    StrCpy $0 $R0 1 -1
    ${If} $0 != "\"
      ${Break}
    ${EndIf}
    StrCpy $R0 $R0 -1
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd

; Reads the next line of the file whose handle is on the stack into $Line, without its end; $LineEnd is 1 at
; the file's end.
Function ${UN}ReadLine
  Exch $0
  ClearErrors
  FileReadUTF16LE $0 $Line
  ${If} ${Errors}
    StrCpy $LineEnd 1
    StrCpy $Line ""
  ${Else}
    StrCpy $LineEnd 0
    ${Do}
      StrCpy $0 $Line 1 -1
      ${If} $0 != "$\r"
      ${AndIf} $0 != "$\n"
        ${Break}
      ${EndIf}
      StrCpy $Line $Line -1
    ${Loop}
  ${EndIf}
  Pop $0
FunctionEnd

; $Found 1 when the file $R3 holds the line $R4.
Function ${UN}InFile
  Push $0
  Push $Line
  StrCpy $Found 0
  ClearErrors
  FileOpen $0 $R3 r
  ${IfNot} ${Errors}
    ${Do}
      Push $0
      Call ${UN}ReadLine
      ${If} $LineEnd == 1
        ${Break}
      ${EndIf}
      ${If} $Line == $R4
        StrCpy $Found 1
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  Pop $Line
  Pop $0
FunctionEnd

; $R0 1 when $R0, a path from a list, stays below the folder it is read for: a list in a folder that anyone may
; write could otherwise name any file of the computer for an administrator's setup to move or delete.
Function ${UN}SafeListPath
  Push $0
  Push $1
  StrCpy $1 $R0
  StrCpy $R0 0
  ${If} $1 == ""
    Goto done
  ${EndIf}
  StrCpy $0 $1 1
  ${If} $0 == "\"
    Goto done
  ${EndIf}
  !insertmacro RefuseWhenItHolds ".."
  !insertmacro RefuseWhenItHolds ":"
  !insertmacro RefuseWhenItHolds "/"
  !insertmacro RefuseWhenItHolds "*"
  !insertmacro RefuseWhenItHolds "?"
  StrCpy $R0 1
  done:
  Pop $1
  Pop $0
FunctionEnd

; Deletes the file $R0, trying again for a while; $R1 1 once it is gone.
Function ${UN}DeleteFile
  Push $0
  Push $1
  StrCpy $R1 1
  ${For} $0 1 ${TRIES}
    ${IfNot} ${FileExists} $R0
      Goto done
    ${EndIf}
    System::Call 'kernel32::SetFileAttributesW(w R0, i 0x80)'
    System::Call 'kernel32::DeleteFileW(w R0) i .r1'
    ${IfNot} ${FileExists} $R0
      Goto done
    ${EndIf}
    Sleep ${TRY_WAIT_MS}
  ${Next}
  StrCpy $R1 0
  done:
  Pop $1
  Pop $0
FunctionEnd

; Moves the file $R0 to $R1 (MoveFileEx flags $R2), trying again for a while; $R3 1 once it is moved.
Function ${UN}MoveFile
  Push $0
  Push $1
  StrCpy $R3 1
  ${For} $0 1 ${TRIES}
    System::Call 'kernel32::MoveFileExW(w R0, w R1, i R2) i .r1'
    ${If} $1 != 0
      Goto done
    ${EndIf}
    Sleep ${TRY_WAIT_MS}
  ${Next}
  StrCpy $R3 0
  done:
  Pop $1
  Pop $0
FunctionEnd

; The folders of the path $R0 below the folder $R1, deepest first, removed when they are empty.
Function ${UN}RemoveEmptyFolders
  Push $0
  StrCpy $0 $R0
  ${Do}
    ${GetParent} $0 $0
    ${If} $0 == ""
      ${Break}
    ${EndIf}
    RMDir "$R1\$0"
  ${Loop}
  Pop $0
FunctionEnd

; Everything in the folder $R0, and the folder, deleted when Windows restarts (after the moves asked before).
Function ${UN}RemoveAtRestart
  Push $0
  Push $1
  Push $R0
  ClearErrors
  FindFirst $0 $1 "$R0\*.*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      ${If} ${FileExists} "$R0\$1\*.*"
        Push $R0
        StrCpy $R0 "$R0\$1"
        Call ${UN}RemoveAtRestart
        Pop $R0
      ${Else}
        System::Call 'kernel32::MoveFileExW(w "$R0\$1", p 0, i ${MOVE_AT_RESTART})'
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  System::Call 'kernel32::MoveFileExW(w R0, p 0, i ${MOVE_AT_RESTART})'
  Pop $R0
  Pop $1
  Pop $0
FunctionEnd

; $R0 1 when Windows still has file moves to make at its next restart.
Function ${UN}RestartPending
  Push $0
  Push $1
  Push $2
  StrCpy $R0 0
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "System\CurrentControlSet\Control\Session Manager", i 0, i 0x20019, *p .r1) i .r0'
  ${If} $0 == 0
    System::Call 'advapi32::RegQueryValueExW(p r1, w "PendingFileRenameOperations", p 0, p 0, p 0, *i .r2) i .r0'
    ; (An empty list is its two closing zeros.)
    ${If} $0 == 0
    ${AndIf} $2 > 4
      StrCpy $R0 1
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Copies the HKLM key $R0 with all its values, each with its own type, into the HKLM key $R1; $R2 1 when done.
Function ${UN}CopyKey
  Push $0
  Push $1
  Push $2
  StrCpy $R2 0
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w R0, i 0, i 0x20019, *p .r1) i .r0'
  ${If} $0 == 0
    System::Call 'advapi32::RegCreateKeyExW(p 0x80000002, w R1, i 0, p 0, i 0, i 0xF003F, p 0, *p .r2, p 0) i .r0'
    ${If} $0 == 0
      System::Call 'shlwapi::SHCopyKeyW(p r1, p 0, p r2, i 0) i .r0'
      ${If} $0 == 0
        StrCpy $R2 1
      ${EndIf}
      System::Call 'advapi32::RegCloseKey(p r2)'
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; --- the journal of a run ---

Function ${UN}ReadJournal
  ClearErrors
  ReadRegStr $JFolder HKLM "${RUN_KEY}" "Folder"
  ReadRegStr $JKept HKLM "${RUN_KEY}" "Kept"
  ReadRegStr $JStage HKLM "${RUN_KEY}" "Stage"
  ReadRegDWORD $JMadeFolder HKLM "${RUN_KEY}" "MadeFolder"
  ReadRegDWORD $JHadEntry HKLM "${RUN_KEY}" "HadEntry"
  ReadRegDWORD $JMadeKey HKLM "${RUN_KEY}" "MadeSignaturesKey"
  ReadRegDWORD $JRestartPending HKLM "${RUN_KEY}" "RestartPending"
  ; A record without its folders is none this setup can use.
  ${If} $JKept == ""
    StrCpy $JFolder ""
  ${EndIf}
  ClearErrors
FunctionEnd

Function ${UN}ClearJournal
  DeleteRegKey HKLM "${RUN_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Vantrell\Media"
  DeleteRegKey /ifempty HKLM "Software\Vantrell"
FunctionEnd

; --- undoing a run ---

; Puts the earlier file $R5 (a path below the run's folder) back from the kept folder. The run's own file is
; replaced in one step, or moved aside first and the earlier one put in its place; a step that still fails is
; logged, with where the earlier copy is, and left to Windows for its restart ($RestoreFailed 1).
Function ${UN}PutBack
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R6
  Push $R7
  Push $0
  StrCpy $R6 "$JKept\files\$R5"
  StrCpy $R7 "$JFolder\$R5"
  ${IfNot} ${FileExists} $R6
    Goto done
  ${EndIf}
  !if "${UN}" == "un."
    ; The uninstaller cannot put a copy over its own running file; it goes on to remove the installation
    ; anyway, itself with it.
    StrCpy $R0 $R7
    Call ${UN}NormalFolder
    ${If} $InPlace == 1
    ${AndIf} $R0 == $SelfPath
      Goto done
    ${EndIf}
  !endif
  ${GetParent} $R7 $0
  CreateDirectory $0
  ${If} ${FileExists} $R7
    StrCpy $R0 $R6
    StrCpy $R1 $R7
    StrCpy $R2 ${MOVE_REPLACE}
    Call ${UN}MoveFile
    ${If} $R3 == 1
      Goto done
    ${EndIf}
    ; The run's file out of the way first, then the earlier one back; should that fail, the run's one goes
    ; back too, so that the folder is not left without the file.
    StrCpy $R0 $R7
    StrCpy $R1 "$JKept\new\$R5"
    ${GetParent} $R1 $0
    CreateDirectory $0
    StrCpy $R2 ${MOVE_REPLACE}
    Call ${UN}MoveFile
    ${If} $R3 == 1
      StrCpy $R0 $R6
      StrCpy $R1 $R7
      StrCpy $R2 0
      Call ${UN}MoveFile
      ${If} $R3 == 1
        Goto done
      ${EndIf}
      StrCpy $R0 "$JKept\new\$R5"
      StrCpy $R1 $R7
      Call ${UN}MoveFile
    ${EndIf}
  ${Else}
    StrCpy $R0 $R6
    StrCpy $R1 $R7
    StrCpy $R2 0
    Call ${UN}MoveFile
    ${If} $R3 == 1
      Goto done
    ${EndIf}
  ${EndIf}
  StrCpy $MsgFile $R7
  StrCpy $MsgPath $R6
  Push $R8
  StrCpy $R8 "$(FileNotPutBack)"
  Call ${UN}LogLine
  Pop $R8
  System::Call 'kernel32::MoveFileExW(w R6, w R7, i ${MOVE_REPLACE_AT_RESTART})'
  StrCpy $RestoreFailed 1
  done:
  Pop $0
  Pop $R7
  Pop $R6
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Removes the run's file $R5 when it has no earlier copy (it is not in the list of what was set aside).
Function ${UN}RemoveRunFile
  Push $R0
  Push $R1
  Push $R3
  Push $R4
  StrCpy $R3 "$JKept\kept.txt"
  StrCpy $R4 "F $R5"
  Call ${UN}InFile
  ${If} $Found == 0
    StrCpy $R0 "$JFolder\$R5"
    Call ${UN}DeleteFile
    ${If} $R1 == 0
      StrCpy $MsgFile $R0
      Push $R8
      StrCpy $R8 "$(FileNotRemovedAtRestart)"
      Call ${UN}LogLine
      Pop $R8
      System::Call 'kernel32::MoveFileExW(w R0, p 0, i ${MOVE_AT_RESTART})'
      StrCpy $RestoreFailed 1
    ${EndIf}
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R1
  Pop $R0
FunctionEnd


Function ${UN}RemoveRunFileFolders
  Push $R0
  Push $R1
  StrCpy $R0 $R5
  StrCpy $R1 $JFolder
  Call ${UN}RemoveEmptyFolders
  Pop $R1
  Pop $R0
FunctionEnd

; Removes the records the run wrote into a signature key that was there before; the user's records, and every
; value of them, stay as they were.
Function ${UN}RemoveImportedSignatures
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  ClearErrors
  FileOpen $0 "$JKept\records.txt" r
  ${If} ${Errors}
    Goto done
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
    ${OrIf} $1 == ""
      ${Break}
    ${EndIf}
    StrCpy $1 $1 -2         ; the line's end
    StrCpy $2 $1 1          ; what the run made
    StrCpy $1 $1 "" 1       ; the id
    ${If} $1 == ""
      ${Continue}
    ${EndIf}
    ${If} $2 == "K"
      DeleteRegKey HKCU "${SIGNATURES_KEY}\$1"
    ${Else}
      ; A record holds a few dozen values; the bound keeps a value that cannot be deleted from looping.
      ${For} $3 1 1000
        ClearErrors
        EnumRegValue $4 HKCU "${SIGNATURES_KEY}\$1" 0
        ${If} ${Errors}
        ${OrIf} $4 == ""
          ${Break}
        ${EndIf}
        DeleteRegValue HKCU "${SIGNATURES_KEY}\$1" $4
      ${Next}
    ${EndIf}
  ${Loop}
  FileClose $0
  done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Undoes the journal's run: the entry and the shortcuts as they were, the records it wrote removed, its own
; files removed and the earlier ones put back. Each part is done so that undoing again (after a run of this
; that was cut off too) changes nothing that is already right. $RestoreFailed 1 when Windows has to finish it at
; its restart; the journal then stays, for the next setup or uninstaller to finish.
Function ${UN}UndoRun
  Push $0
  Push $1
  Push $R0
  Push $R1
  Push $R2
  StrCpy $RestoreFailed 0
  ${If} $JStage == "writing"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${If} $JHadEntry == 1
      StrCpy $R0 "${RUN_KEY}\Entry"
      StrCpy $R1 "${UNINSTALL_KEY}"
      Call ${UN}CopyKey
      ${If} $R2 != 1
        Push $R8
        StrCpy $R8 "$(EntryNotPutBack)"
        Call ${UN}LogLine
        Pop $R8
        StrCpy $RestoreFailed 1
      ${EndIf}
    ${EndIf}
    ; The run's shortcuts go, the earlier ones (copied aside) come back.
    ClearErrors
    FileOpen $0 "$JKept\run.txt" r
    ${IfNot} ${Errors}
      ${Do}
        Push $0
        Call ${UN}ReadLine
        ${If} $LineEnd == 1
          ${Break}
        ${EndIf}
        StrCpy $1 $Line 2
        ${If} $1 == "S "
          StrCpy $R0 $Line "" 2
          Call ${UN}SafeListPath
          ${If} $R0 == 1
            StrCpy $R0 $Line "" 2
            Delete "${SHORTCUT_FOLDER}\$R0"
          ${EndIf}
        ${EndIf}
      ${Loop}
      FileClose $0
    ${EndIf}
    ClearErrors
    FindFirst $0 $1 "$JKept\Start menu\*.lnk"
    ${DoWhile} $1 != ""
      CreateDirectory "${SHORTCUT_FOLDER}"
      CopyFiles /SILENT "$JKept\Start menu\$1" "${SHORTCUT_FOLDER}"
      FindNext $0 $1
    ${Loop}
    FindClose $0
    RMDir "${SHORTCUT_FOLDER}"
  ${EndIf}
  ${If} $JStage != "restoring"
    ${If} $JMadeKey == 1
      DeleteRegKey HKCU "${SIGNATURES_KEY}"
      DeleteRegKey /ifempty HKCU "${PROGRAM_KEY}"
      DeleteRegKey /ifempty HKCU "Software\Vantrell\Media"
      DeleteRegKey /ifempty HKCU "Software\Vantrell"
    ${Else}
      Call ${UN}RemoveImportedSignatures
    ${EndIf}
    Delete "$JKept\records.txt"
    StrCpy $JStage "restoring"
    WriteRegStr HKLM "${RUN_KEY}" "Stage" "restoring"
  ${EndIf}
  !insertmacro ForEachListedFile "$JKept\run.txt" ${UN}RemoveRunFile
  !insertmacro ForEachListedFile "$JKept\kept.txt" ${UN}PutBack
  !insertmacro ForEachListedFile "$JKept\run.txt" ${UN}RemoveRunFileFolders
  ${If} $JMadeFolder == 1
    RMDir "$JFolder"
  ${EndIf}
  ${If} $RestoreFailed == 0
    RMDir /r "$JKept"
    ${If} ${FileExists} "$JKept\*.*"
      StrCpy $R0 $JKept
      Call ${UN}RemoveAtRestart
    ${EndIf}
    ${If} $JMadeFolder == 1
      RMDir "$JFolder"
    ${EndIf}
    Call ${UN}ClearJournal
  ${Else}
    StrCpy $R0 $JKept
    Call ${UN}RemoveAtRestart
    WriteRegDWORD HKLM "${RUN_KEY}" "RestartPending" 1
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $1
  Pop $0
FunctionEnd

; Finishes a run that was cut off (a crash, a power cut, a killed process) before anything else is done: undone
; when it had not finished, its kept files removed when it had. Stops with exit code 3 when Windows has yet to
; finish it at its restart.
Function ${UN}FinishEarlierRun
  Call ${UN}ReadJournal
  ${If} $JFolder == ""
    Return
  ${EndIf}
  StrCpy $MsgFolder $JFolder
  ${If} $JRestartPending == 1
    Call ${UN}RestartPending
    ${If} $R0 == 1
      StrCpy $R8 "$(RestartFirst)"
      StrCpy $R9 3
      Call ${UN}EndRun
    ${EndIf}
  ${EndIf}
  ${If} $JStage == "done"
    RMDir /r "$JKept"
    ${If} ${FileExists} "$JKept\*.*"
      StrCpy $R0 $JKept
      Call ${UN}RemoveAtRestart
    ${EndIf}
    Call ${UN}ClearJournal
    StrCpy $R8 "$(EarlierRunFinished)"
    Call ${UN}LogLine
    Return
  ${EndIf}
  Call ${UN}UndoRun
  ${If} $RestoreFailed == 1
    StrCpy $R8 "$(EarlierRunNotUndone)"
    StrCpy $R9 3
    Call ${UN}EndRun
  ${EndIf}
  StrCpy $R8 "$(EarlierRunUndone)"
  Call ${UN}LogLine
FunctionEnd

; --- a running program, another setup ---

; $R0 1 while a copy of the program runs (an existing mutex that cannot be opened, another user's, is one too).
Function ${UN}ProgramRuns
  Push $0
  Push $1
  StrCpy $R0 1
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $0 == 0
  ${AndIf} $1 != 5
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
  ${EndIf}
  ${If} $0 == 0
  ${AndIf} $1 != 5
    StrCpy $R0 0
  ${EndIf}
  ${If} $0 != 0
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Returns while no copy of the program runs. While one does, the user is asked to close it (Retry) or to stop
; (Cancel, exit code 1); a silent run stops at once, with MESSAGE in the log and exit code 2.
Function ${UN}StopWhileProgramRuns
  ${Do}
    Call ${UN}ProgramRuns
    ${If} $R0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${CLOSE})" IDRETRY again
    StrCpy $R8 "$(${RUNNING}) $(${NOTHING})"
    Call ${UN}LogLine
    SetErrorLevel 1
    Quit
    again:
  ${Loop}
  StrCpy $R8 "$(${RUNNING}) $(${NOTHING})"
  StrCpy $R9 2
  Call ${UN}EndRun
FunctionEnd

; Takes the setup's mutex, in the session and globally; another setup or uninstaller holding it stops this one.
Function ${UN}TakeSetupMark
  Push $0
  Push $1
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p .r0 ?e'
  Pop $1
  StrCpy $SetupMark $0
  ${If} $1 != 183
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Global\${SETUP_MUTEX}") p .r0 ?e'
    Pop $1
    StrCpy $SetupMarkGlobal $0
  ${EndIf}
  ${If} $1 == 183
  ${OrIf} $1 == 5
    StrCpy $R8 "$(AnotherSetupRunning) $(${NOTHING})"
    StrCpy $R9 2
    Call ${UN}EndRun
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd


; --- removing an installation ---

; Removes the file $R5 of the installation in $R7; one that cannot be removed is logged, counted in $Left and
; kept in the list of what is left ($R6, an open file).
Function ${UN}RemoveInstalledFile
  Push $R0
  Push $R1
  StrCpy $R0 "$R7\$R5"
  Call ${UN}DeleteFile
  ${If} $R1 == 0
    IntOp $Left $Left + 1
    StrCpy $MsgFile $R0
    StrCpy $MsgFolder $R7
    Push $R8
    !if "${UN}" == "un."
      StrCpy $R8 "$(FileNotRemoved)"
    !else
      StrCpy $R8 "$(EarlierFileNotRemoved)"
    !endif
    Call ${UN}LogLine
    Pop $R8
    FileWriteUTF16LE $R6 "F $R5$\r$\n"
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

Function ${UN}RemoveInstalledFolders
  Push $R0
  Push $R1
  StrCpy $R0 $R5
  StrCpy $R1 $R7
  Call ${UN}RemoveEmptyFolders
  Pop $R1
  Pop $R0
FunctionEnd

; Removes the program files of the installation in the folder $R7: those its list names, or, from an
; installation made before the setup kept a list, those of this build. Nothing else in the folder is touched.
; $Left counts the files that stay; the list then names only them. The uninstaller and the list itself are the
; caller's.
Function ${UN}RemoveInstalledFiles
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R5
  Push $R6
  StrCpy $Left 0
  FileOpen $R6 "$R7\${LIST_NAME}.left" w
  ${If} ${FileExists} "$R7\${LIST_NAME}"
    !insertmacro ForEachListedFile "$R7\${LIST_NAME}" ${UN}RemoveInstalledFile
    ; (The shortcuts' lines stay too: the caller removes the shortcuts only once the files are gone.)
    ClearErrors
    FileOpen $9 "$R7\${LIST_NAME}" r
    ${IfNot} ${Errors}
      ${Do}
        Push $9
        Call ${UN}ReadLine
        ${If} $LineEnd == 1
          ${Break}
        ${EndIf}
        StrCpy $R5 $Line 2
        ${If} $R5 == "S "
          FileWriteUTF16LE $R6 "$Line$\r$\n"
        ${EndIf}
      ${Loop}
      FileClose $9
    ${EndIf}
    !insertmacro ForEachListedFile "$R7\${LIST_NAME}" ${UN}RemoveInstalledFolders
  ${Else}
    !insertmacro ForEachProgramFile RemoveBuiltInFile
    !insertmacro ForEachProgramFolder RemoveBuiltInFolder
  ${EndIf}
  FileClose $R6
  ${If} $Left == 0
    Delete "$R7\${LIST_NAME}.left"
  ${Else}
    StrCpy $R0 "$R7\${LIST_NAME}.left"
    StrCpy $R1 "$R7\${LIST_NAME}"
    StrCpy $R2 ${MOVE_REPLACE}
    Call ${UN}MoveFile
  ${EndIf}
  Pop $R6
  Pop $R5
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

!macroend
!insertmacro SharedFunctions "" "setup" NothingInstalled ProgramRunning CloseProgramToInstall
!insertmacro SharedFunctions "un." "uninstall" NothingRemoved ProgramRunningUninstall CloseProgramToUninstall
!define /redef SHARED_UN ""
