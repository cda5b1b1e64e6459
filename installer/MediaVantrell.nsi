; The setup program of Media Vantrell, made by makensis from the folder installer/stage.py lays out.
;   makensis -DVERSION=1.0.0.1 -DSTAGE=/build/package -DOUTFILE=/build/MediaVantrell-1.0.0.1-setup.exe MediaVantrell.nsi
; It installs the program folder, imports the default signature set into the installing user's registry without
; overwriting any record already there, and adds a Start-menu shortcut and an entry in the installed programs.
; Before it changes anything it makes sure it can write both the folder and the registry key; a failure on
; the way removes what this run wrote. /S installs and uninstalls silently.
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
Var WroteFiles        ; 1 once this run began to write the program's files (a failure before leaves an older
                      ; installation in the folder as it was)

; --- the default signature set -------------------------------------------------------------------------------

; A record is written only where the user has none of that id: a record the user added (ids 1000 and above)
; or changed keeps every value it has, patterns included. $R9 counts the records written.
; $R7 is 1 when a write failed, which leaves the error flag set at the end.
!macro SignatureRecordBegin ID
  EnumRegValue $0 HKCU "${SIGNATURES_KEY}\${ID}" 0
  ClearErrors
  ${If} $0 == ""
    IntOp $R9 $R9 + 1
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
  !include "${STAGE}\signatures.nsh"
  ClearErrors
  ${If} $R7 == 1
    SetErrors
  ${EndIf}
FunctionEnd

; --- failure ---------------------------------------------------------------------------------------------------

; Removes what this run wrote, says why it stopped and ends with exit code 2. A silent setup runs unattended:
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
  ${If} $WroteFiles == 1
    !insertmacro RemoveProgramFiles
    Delete "$INSTDIR\Uninstall.exe"
    Delete "${SHORTCUT_FOLDER}\${PRODUCT}.lnk"
    Delete "${SHORTCUT_FOLDER}\$(UninstallShortcut).lnk"
    RMDir "${SHORTCUT_FOLDER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
  ${If} $MadeFolder == 1
    RMDir "$INSTDIR"
  ${EndIf}
  ${If} $MadeSignaturesKey == 1
    DeleteRegKey HKCU "${SIGNATURES_KEY}"
    DeleteRegKey /ifempty HKCU "${PROGRAM_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Vantrell\Media"
    DeleteRegKey /ifempty HKCU "Software\Vantrell"
  ${EndIf}
  ${If} ${Silent}
    FileOpen $0 "$TEMP\${PRODUCT} setup.log" a
    FileSeek $0 0 END
    FileWriteUTF16LE $0 "$R8$\r$\n"
    FileClose $0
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
  StrCpy $WroteFiles 0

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

  ; The program folder; a file that cannot be replaced (a program still running) stops the setup.
  SetOverwrite try
  StrCpy $WroteFiles 1
  ClearErrors
  !insertmacro InstallProgramFiles
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteFiles)"
  ${EndIf}

  Call ImportSignatures
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotWriteRegistry)"
  ${EndIf}
  DetailPrint "$(SignaturesImported)"

  ${GetSize} "$INSTDIR" "/S=0K" $5 $1 $2
  ClearErrors
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "${SHORTCUT_FOLDER}"
  CreateShortcut "${SHORTCUT_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\MediaVantrell.exe"
  CreateShortcut "${SHORTCUT_FOLDER}\$(UninstallShortcut).lnk" "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    !insertmacro StopSetup "$(CannotMakeShortcuts)"
  ${EndIf}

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
SectionEnd

; --- uninstall -------------------------------------------------------------------------------------------------

; The setup's language, so the shortcut's translated name is the one removed.
Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; Only the files the setup installed go: recovered files and drive images saved into the folder, and the
; folder with them, stay where they are.
Section "Uninstall"
  SetShellVarContext all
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
