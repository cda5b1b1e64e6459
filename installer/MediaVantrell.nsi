; The setup program of Media Vantrell, made by makensis from the folder installer/stage.py lays out.
;   makensis -DVERSION=1.0.0.1 -DSTAGE=/build/package -DOUTFILE=/build/MediaVantrell-1.0.0.1-setup.exe MediaVantrell.nsi
; It installs the program folder, imports the default signature set into the installing user's registry without
; overwriting any record already there, and adds a Start-menu shortcut and an entry in the installed programs.
; Before it changes anything it makes sure the program is not running and that it can write the folder and
; both registry keys. An earlier installation's files are then moved aside, not overwritten, so that a
; failure on the way puts them back and removes only what this run made: the earlier installation stays as
; it was, with its uninstaller, shortcuts, entry and the user's records. /S installs and uninstalls silently.
Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be given (-DVERSION=... -DSTAGE=... -DOUTFILE=...)"
!endif

!define PRODUCT "Media Vantrell"
!define PUBLISHER "Vantrell"
!define PROGRAM_KEY "Software\Vantrell\Media\1.0"
!define SIGNATURES_KEY "${PROGRAM_KEY}\Signatures"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MediaVantrell"
!define SHORTCUT_FOLDER "$SMPROGRAMS\${PRODUCT}"
; The program holds a mutex of this name (in its session and, given the rights, globally) while it runs.
!define RUNNING_MUTEX "MediaVantrellRunning"
; Where a silent setup or uninstall that stops writes why.
!define SILENT_LOG "$TEMP\${PRODUCT} setup.log"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
; The program reads drives directly and asks for administrator rights itself; so does its setup.
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_ICON "${STAGE}\MediaVantrell.ico"
!define MUI_UNICON "${STAGE}\MediaVantrell.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\MediaVantrell.exe"
; The language chosen for the setup's pages is offered again by the uninstaller.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "SetupLanguage"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The languages of the program's own language files.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_RESERVEFILE_LANGDLL

!include "${__FILEDIR__}\Messages.nsh"
!include "${STAGE}\files.nsh"

Var MadeFolder        ; 1 when this run created the program folder
Var MadeSignaturesKey ; 1 when this run created the signature key
Var ImportList        ; the file that lists the records this run wrote, "" until the import begins
Var KeptFolder        ; the folder (inside the program folder) that holds the earlier installation's files
                      ; while this run writes its own, "" until it is made
Var KeepFailed        ; 1 when an earlier file could not be moved aside
Var WroteFiles        ; 1 once every earlier file is aside and this run began to write its own: a program
                      ; file in the folder without a kept copy is then this run's
Var KeptShortcuts     ; 1 once the earlier shortcuts are copied aside (this run then writes its own)
Var HadEntry          ; 1 when the installed-programs entry was there before this run
Var WroteEntry        ; 1 once this run began to write the entry

; The values of the installed-programs entry; an earlier entry's values are read before they are written
; over, as "+" and the value ("" for a value it did not have), and put back by a failure.
!macro ForEachEntryValue MACRO
  !insertmacro ${MACRO} Str DisplayName
  !insertmacro ${MACRO} Str DisplayVersion
  !insertmacro ${MACRO} Str Publisher
  !insertmacro ${MACRO} Str DisplayIcon
  !insertmacro ${MACRO} Str InstallLocation
  !insertmacro ${MACRO} Str UninstallString
  !insertmacro ${MACRO} Str QuietUninstallString
  !insertmacro ${MACRO} DWORD NoModify
  !insertmacro ${MACRO} DWORD NoRepair
  !insertmacro ${MACRO} DWORD EstimatedSize
  !insertmacro ${MACRO} Str ${MUI_LANGDLL_REGISTRY_VALUENAME}
!macroend
!macro DeclareEntryValue KIND NAME
  Var Earlier${NAME}
!macroend
!insertmacro ForEachEntryValue DeclareEntryValue

; --- the default signature set -------------------------------------------------------------------------------

; A record is written only where the user has none of that id: a record the user added (ids 1000 and above)
; or changed keeps every value it has, patterns included. $R9 counts the records written.
; $R7 is 1 when a write failed, which leaves the error flag set at the end.
; Each record written is listed first, so that a failure removes exactly these: "K" and the id for a key this
; run made, "V" and the id for a key that was there without values (only its values go).
!macro SignatureRecordBegin ID
  EnumRegValue $0 HKCU "${SIGNATURES_KEY}\${ID}" 0
  ClearErrors
  ${If} $0 == ""
    IntOp $R9 $R9 + 1
    EnumRegKey $0 HKCU "${SIGNATURES_KEY}\${ID}" 0
    ${If} ${Errors}
      FileWrite $R6 "K${ID}$\r$\n"
    ${Else}
      FileWrite $R6 "V${ID}$\r$\n"
    ${EndIf}
    ClearErrors
!macroend
!macro SignatureRecordEnd
    ${If} ${Errors}
      StrCpy $R7 1
    ${EndIf}
  ${EndIf}
!macroend

Function ImportSignatures
  StrCpy $R9 0
  StrCpy $R7 0
  InitPluginsDir
  StrCpy $ImportList "$PLUGINSDIR\imported-records.txt"
  ClearErrors
  FileOpen $R6 $ImportList w
  ${If} ${Errors}
    ; (Testing the flag cleared it.)
    SetErrors
    Return
  ${EndIf}
  !include "${STAGE}\signatures.nsh"
  FileClose $R6
  ClearErrors
  ${If} $R7 == 1
    SetErrors
  ${EndIf}
FunctionEnd

; Removes the records this run wrote into a signature key that was there before; the user's records, and
; every value of them, stay as they were.
Function RemoveImportedSignatures
  ClearErrors
  FileOpen $0 $ImportList r
  ${If} ${Errors}
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
    ${OrIf} $1 == ""
      ${Break}
    ${EndIf}
    StrCpy $1 $1 -2         ; the line's end
    StrCpy $2 $1 1          ; what this run made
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
FunctionEnd

; --- the earlier installation ----------------------------------------------------------------------------------

; Moves an earlier file out of the way; after the first that cannot be moved ($KeepFailed 1) the rest stay
; where they are.
!macro KeepFileAside FILE
  ${If} $KeepFailed == 0
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    Rename "$INSTDIR\${FILE}" "$KeptFolder\${FILE}"
    ${If} ${Errors}
      StrCpy $KeepFailed 1
    ${EndIf}
  ${EndIf}
!macroend
!macro MakeKeptFolder FOLDER
  CreateDirectory "$KeptFolder\${FOLDER}"
!macroend
; Puts a kept file back in place of this run's; a program file without a kept copy is removed when this run
; wrote it.
!macro PutFileBack FILE
  ${If} ${FileExists} "$KeptFolder\${FILE}"
    Delete "$INSTDIR\${FILE}"
    Rename "$KeptFolder\${FILE}" "$INSTDIR\${FILE}"
  ${ElseIf} $WroteFiles == 1
    Delete "$INSTDIR\${FILE}"
  ${EndIf}
!macroend
!macro RemoveKeptFolder FOLDER
  RMDir "$INSTDIR\${FOLDER}"
  RMDir "$KeptFolder\${FOLDER}"
!macroend

; The Start-menu shortcuts, copied aside (the Start menu may be on another drive) and back.
!macro KeepShortcutAside NAME
  ${If} ${FileExists} "${SHORTCUT_FOLDER}\${NAME}"
    CopyFiles /SILENT "${SHORTCUT_FOLDER}\${NAME}" "$KeptFolder\Start menu"
  ${EndIf}
!macroend
!macro PutShortcutBack NAME
  Delete "${SHORTCUT_FOLDER}\${NAME}"
  ${If} ${FileExists} "$KeptFolder\Start menu\${NAME}"
    CopyFiles /SILENT "$KeptFolder\Start menu\${NAME}" "${SHORTCUT_FOLDER}"
    Delete "$KeptFolder\Start menu\${NAME}"
  ${EndIf}
!macroend

!macro ReadEntryValue KIND NAME
  ClearErrors
  ReadReg${KIND} $Earlier${NAME} HKLM "${UNINSTALL_KEY}" "${NAME}"
  ${If} ${Errors}
    StrCpy $Earlier${NAME} ""
  ${Else}
    StrCpy $Earlier${NAME} "+$Earlier${NAME}"
  ${EndIf}
!macroend
!macro PutEntryValueBack KIND NAME
  ${If} $Earlier${NAME} == ""
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "${NAME}"
  ${Else}
    StrCpy $0 $Earlier${NAME} "" 1
    WriteReg${KIND} HKLM "${UNINSTALL_KEY}" "${NAME}" $0
  ${EndIf}
!macroend

; Puts the earlier installation back and removes what this run made.
Function PutEarlierInstallationBack
  ${If} $WroteEntry == 1
    ${If} $HadEntry == 1
      !insertmacro ForEachEntryValue PutEntryValueBack
    ${Else}
      DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
  ${EndIf}
  ${If} $KeptShortcuts == 1
    !insertmacro PutShortcutBack "${PRODUCT}.lnk"
    !insertmacro PutShortcutBack "$(UninstallShortcut).lnk"
    RMDir "${SHORTCUT_FOLDER}"
    RMDir "$KeptFolder\Start menu"
  ${EndIf}
  ${If} $KeptFolder != ""
    !insertmacro ForEachProgramFile PutFileBack
    !insertmacro PutFileBack "Uninstall.exe"
    !insertmacro ForEachProgramFolder RemoveKeptFolder
    ; Not removed with what it holds: a file that could not be put back is still there.
    RMDir "$KeptFolder"
  ${EndIf}
FunctionEnd

; After a setup that went through: the earlier files are no longer needed.
Function RemoveKeptFiles
  ${If} $KeptFolder != ""
    RMDir /r "$KeptFolder"
  ${EndIf}
FunctionEnd

; --- a running program -----------------------------------------------------------------------------------------

; Writes $R8 to the silent log.
!macro WriteSilentLog
  FileOpen $0 "${SILENT_LOG}" a
  FileSeek $0 0 END
  FileWriteUTF16LE $0 "$R8$\r$\n"
  FileClose $0
!macroend

; Returns while no copy of the program runs. While one does, the user is asked to close it (Retry) or to stop
; (Cancel); a silent run stops at once, with MESSAGE in the silent log. Stopping ends with exit code 2.
!macro StopWhileProgramRuns UN MESSAGE QUESTION
Function ${UN}StopWhileProgramRuns
  ${Do}
    ; An existing mutex that cannot be opened (another user's) is one too.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0 ?e'
    Pop $1
    ${If} $0 == 0
    ${AndIf} $1 != 5
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${RUNNING_MUTEX}") p .r0 ?e'
      Pop $1
    ${EndIf}
    ${If} $0 == 0
    ${AndIf} $1 != 5
      Return
    ${EndIf}
    ${If} $0 != 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    StrCpy $R8 "${MESSAGE}"
    DetailPrint "$R8"
    ${If} ${Silent}
      !insertmacro WriteSilentLog
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${QUESTION}" IDRETRY again
    ${Break}
    again:
  ${Loop}
  SetErrorLevel 2
  Quit
FunctionEnd
!macroend
!insertmacro StopWhileProgramRuns "" "$(ProgramRunning)" "$(CloseProgramToInstall)"
!insertmacro StopWhileProgramRuns "un." "$(ProgramRunningUninstall)" "$(CloseProgramToUninstall)"

; --- failure ---------------------------------------------------------------------------------------------------

; Puts back what this run replaced and removes what it made, says why it stopped and ends with exit code 2.
; A silent setup runs unattended:
; it shows no box that nobody would answer, and writes the message to "Media Vantrell setup.log" in the
; user's temporary folder instead.
!macro StopSetup MESSAGE
  StrCpy $R8 "${MESSAGE}"
  Call StopSetup
!macroend

Function StopSetup
  DetailPrint "$R8"
  ; Out of the program folder, which cannot be removed while it is the current folder.
  SetOutPath "$TEMP"
  Delete "$INSTDIR\setup-write-check.tmp"
  Call PutEarlierInstallationBack
  ${If} $MadeFolder == 1
    RMDir "$INSTDIR"
  ${EndIf}
  ${If} $MadeSignaturesKey == 1
    DeleteRegKey HKCU "${SIGNATURES_KEY}"
    DeleteRegKey /ifempty HKCU "${PROGRAM_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Vantrell\Media"
    DeleteRegKey /ifempty HKCU "Software\Vantrell"
  ${ElseIf} $ImportList != ""
    Call RemoveImportedSignatures
  ${EndIf}
  ${If} ${Silent}
    !insertmacro WriteSilentLog
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "$R8"
  ${EndIf}
  SetErrorLevel 2
  Quit
FunctionEnd

; --- install ---------------------------------------------------------------------------------------------------

; The language question is left out in silent mode (the macros see to it).
Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Section "Install"
  SetShellVarContext all
  StrCpy $MadeFolder 0
  StrCpy $MadeSignaturesKey 0
  StrCpy $ImportList ""
  StrCpy $KeptFolder ""
  StrCpy $WroteFiles 0
  StrCpy $KeptShortcuts 0
  StrCpy $HadEntry 0
  StrCpy $WroteEntry 0
  Call StopWhileProgramRuns

  ; The folder: made and written once before anything else is.
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $MadeFolder 1
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  FileOpen $0 "$INSTDIR\setup-write-check.tmp" w
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFolder)"
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\setup-write-check.tmp"

  ; The registry key: created (or opened) and written once.
  ClearErrors
  EnumRegKey $0 HKCU "${SIGNATURES_KEY}" 0
  ${If} ${Errors}
    StrCpy $MadeSignaturesKey 1
  ${EndIf}
  ClearErrors
  WriteRegDWORD HKCU "${SIGNATURES_KEY}" "SetupWriteCheck" 1
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteRegistry)"
  ${EndIf}
  DeleteRegValue HKCU "${SIGNATURES_KEY}" "SetupWriteCheck"

  ; The installed-programs entry: its key written once too (and removed again when this made it).
  ClearErrors
  EnumRegKey $0 HKLM "${UNINSTALL_KEY}" 0
  ${IfNot} ${Errors}
    StrCpy $HadEntry 1
  ${EndIf}
  ClearErrors
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "SetupWriteCheck" 1
  ${If} ${Errors}
    ${If} $HadEntry == 0
      DeleteRegKey /ifempty HKLM "${UNINSTALL_KEY}"
    ${EndIf}
    !insertmacro StopSetup "$(CannotWriteEntry)"
  ${EndIf}
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "SetupWriteCheck"
  ${If} $HadEntry == 0
    DeleteRegKey /ifempty HKLM "${UNINSTALL_KEY}"
  ${EndIf}

  Call ImportSignatures
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteRegistry)"
  ${EndIf}
  DetailPrint "$(SignaturesImported)"

  ; The earlier installation's files (and uninstaller) go into a folder of this run's, beside them on the
  ; same drive; a file that cannot be moved (one another program holds open) stops the setup.
  ClearErrors
  GetTempFileName $KeptFolder "$INSTDIR"
  Delete "$KeptFolder"
  CreateDirectory "$KeptFolder"
  ${If} ${Errors}
    StrCpy $KeptFolder ""
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}
  !insertmacro ForEachProgramFolder MakeKeptFolder
  StrCpy $KeepFailed 0
  !insertmacro ForEachProgramFile KeepFileAside
  !insertmacro KeepFileAside "Uninstall.exe"
  ${If} $KeepFailed == 1
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}

  ; The program folder.
  SetOverwrite try
  StrCpy $WroteFiles 1
  ClearErrors
  !insertmacro InstallProgramFiles
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}

  ${GetSize} "$INSTDIR" "/S=0K" $5 $1 $2
  ; (Without the folder kept aside, which is removed at the end.)
  ${GetSize} "$KeptFolder" "/S=0K" $6 $1 $2
  IntOp $5 $5 - $6
  ClearErrors
  CreateDirectory "$KeptFolder\Start menu"
  !insertmacro KeepShortcutAside "${PRODUCT}.lnk"
  !insertmacro KeepShortcutAside "$(UninstallShortcut).lnk"
  ${If} ${Errors}
    RMDir /r "$KeptFolder\Start menu" ; copies only: the shortcuts themselves are as they were
    !insertmacro StopSetup "$(CannotMakeShortcuts)"
  ${EndIf}
  StrCpy $KeptShortcuts 1
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "${SHORTCUT_FOLDER}"
  CreateShortcut "${SHORTCUT_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\MediaVantrell.exe"
  CreateShortcut "${SHORTCUT_FOLDER}\$(UninstallShortcut).lnk" "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotMakeShortcuts)"
  ${EndIf}

  ${If} $HadEntry == 1
    !insertmacro ForEachEntryValue ReadEntryValue
  ${EndIf}
  StrCpy $WroteEntry 1
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\MediaVantrell.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $5
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteEntry)"
  ${EndIf}

  Call RemoveKeptFiles
SectionEnd

; --- uninstall -------------------------------------------------------------------------------------------------

; The setup's language, so the shortcut's translated name is the one removed.
Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; Nothing goes while the program runs. Only the files the setup installed go: recovered files and drive images saved into the folder, and the
; folder with them, stay where they are.
Section "Uninstall"
  SetShellVarContext all
  Call un.StopWhileProgramRuns
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT_FOLDER}\${PRODUCT}.lnk"
  Delete "${SHORTCUT_FOLDER}\$(UninstallShortcut).lnk"
  RMDir "${SHORTCUT_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The settings and the signature records are the user's: asked for, and kept by a silent uninstall.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveSettingsQuestion)" /SD IDNO IDNO keep
    DeleteRegKey HKCU "${PROGRAM_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Vantrell\Media"
    DeleteRegKey /ifempty HKCU "Software\Vantrell"
  keep:
SectionEnd
