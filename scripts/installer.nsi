; The Windows installer, built by scripts/package.sh with Debian's makensis:
;   makensis -DPAYLOAD=<folder> -DVERSION=<x.y.z> -DOUTFILE=<installer.exe> [-DICON=<file.ico>] installer.nsi
; PAYLOAD holds "<product>.vst3", "<product>.exe", INSTALL.txt and OFL.txt.
; The VST3 bundle goes where every host looks (Common Files\VST3), the Standalone with the notes,
; the typeface licence and the uninstaller into Program Files\Quorvane Audio. Installing over an
; earlier version replaces it in place: same folders, same "Apps & features" entry.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define PRODUCT "Quorvane Harmonic Tremolo"
!define PUBLISHER "Quorvane Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
!define NOTES "${PRODUCT} - INSTALL.txt"
!define LICENCE "${PRODUCT} - OFL.txt"
!define BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define SHORTCUTS "$SMPROGRAMS\${PUBLISHER}"
; Where the plug-in keeps the musician's files; the uninstaller leaves them.
!define KEPT "%APPDATA%\Application Support\Quorvane DSP\Presets\Harmonic Tremolo (presets), %APPDATA%\Quorvane DSP (window size, Settings.xml), %APPDATA%\Application Support\Quorvane Audio (update check) and %APPDATA%\${PRODUCT}.settings (the Standalone's audio settings)"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER}"
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}: the VST3 plug-in for your host and the Standalone application.$\r$\n$\r$\nAn earlier version is replaced in place; your presets and settings stay as they are."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "The Standalone application, the install notes and the uninstaller go into this folder. The VST3 plug-in always goes into $COMMONFILES64\VST3, where every host looks for it."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${NOTES}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the install notes"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes the ${PRODUCT} VST3 plug-in, the Standalone application and its Start-menu entry. Your presets and settings are kept: they are in your own application-data folder (%APPDATA%), which the uninstaller does not touch."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "VST3 plug-in" SectionVst3
  ; An earlier version's bundle goes first, so none of its files outlive the upgrade.
  RMDir /r "${BUNDLE}"
  SetOutPath "${BUNDLE}"
  File /r "${PAYLOAD}\${PRODUCT}.vst3\*.*"
  ; Explorer shows a folder's desktop.ini icon only when the folder is marked read-only or system.
  ${If} ${FileExists} "${BUNDLE}\desktop.ini"
    SetFileAttributes "${BUNDLE}\desktop.ini" HIDDEN|SYSTEM
    SetFileAttributes "${BUNDLE}" SYSTEM
  ${EndIf}
SectionEnd

Section "Standalone application" SectionStandalone
  SetOutPath "$INSTDIR"
  File "/oname=${PRODUCT}.exe" "${PAYLOAD}\${PRODUCT}.exe"
  SetShellVarContext all
  CreateDirectory "${SHORTCUTS}"
  CreateShortcut "${SHORTCUTS}\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
SectionEnd

Section "-Notes, licence and uninstaller"
  SetOutPath "$INSTDIR"
  File "/oname=${NOTES}" "${PAYLOAD}\INSTALL.txt"
  File "/oname=${LICENCE}" "${PAYLOAD}\OFL.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; An upgrade that leaves a component out removes the earlier version's copy of it, so the entry
  ; describes what is there.
  ${IfNot} ${SectionIsSelected} ${SectionVst3}
    RMDir /r "${BUNDLE}"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SectionStandalone}
    Delete "$INSTDIR\${PRODUCT}.exe"
    SetShellVarContext all
    Delete "${SHORTCUTS}\${PRODUCT}.lnk"
    RMDir "${SHORTCUTS}"
  ${EndIf}

  ${GetSize} "$INSTDIR" "/M=${PRODUCT}*.exe /S=0K /G=0" $0 $1 $2
  ${GetSize} "${BUNDLE}" "/S=0K" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${SITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionVst3} "The plug-in for VST3 hosts, in $COMMONFILES64\VST3."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionStandalone} "The application that runs on its own, with a Start-menu entry."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Where Windows does not raise the installer to administrator (UAC off, or started by a program
; that cannot ask), it stops with Windows' own code for that rather than failing half-way.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "${PRODUCT} installs into Program Files, which needs administrator rights." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  !insertmacro RequireAdministrator
  ; An upgrade offers the components that are there now (a fresh install offers both).
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    ${IfNot} ${FileExists} "${BUNDLE}\*.*"
      !insertmacro UnselectSection ${SectionVst3}
    ${EndIf}
    ${IfNot} ${FileExists} "$0\${PRODUCT}.exe"
      !insertmacro UnselectSection ${SectionStandalone}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro RequireAdministrator
FunctionEnd

Section "Uninstall"
  RMDir /r "${BUNDLE}"
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\${NOTES}"
  Delete "$INSTDIR\${LICENCE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Folders shared with the maker's other products go only when nothing else is left in them.
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "${SHORTCUTS}\${PRODUCT}.lnk"
  RMDir "${SHORTCUTS}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DetailPrint "Your presets and settings are kept: ${KEPT}."
SectionEnd
