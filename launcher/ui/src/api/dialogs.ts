// Confirmations as the shell's native message box with the buttons Yes and No, and choosing a file through the
// shell's open and save dialogs.
import { currentDirection, translate } from '../i18n'
import { showMessageBox, showOpenFileDialog, showOpenFilesDialog, showSaveFileDialog, type FileFilter } from './bridge'

const yes = 0

// True only when Yes was pressed; No and a dismissed box both mean no. The box names its buttons in the page's
// language, as it does the question, and reads in the page's direction: the shell knows neither.
export async function confirmYesNo(title: string, message: string, level: 'info' | 'warning' = 'warning'): Promise<boolean> {
  const buttons = [translate('common.yes'), translate('common.no')]
  return (await showMessageBox({ title, message, level, buttons, direction: currentDirection() })) === yes
}

// The path of one chosen file, offered through `filter`; null when the dialog was cancelled.
export async function chooseFile(title: string, filter: FileFilter): Promise<string | null> {
  return await showOpenFileDialog({ title, filters: [filter] })
}

// The paths of the chosen files, offered through `filter`; null when the dialog was cancelled.
export async function chooseFiles(title: string, filter: FileFilter): Promise<string[] | null> {
  return await showOpenFilesDialog({ title, filters: [filter] })
}

// Where to write a file, offering `defaultName`; null when the dialog was cancelled.
export async function chooseSavePath(title: string, defaultName: string, filter: FileFilter): Promise<string | null> {
  return await showSaveFileDialog({ title, defaultPath: defaultName, filters: [filter] })
}
