// Confirmations as the shell's native message box with the buttons Yes and No.
import { showMessageBox } from './bridge'

const yes = 0

// True only when Yes was pressed; No and a dismissed box both mean no.
export async function confirmYesNo(title: string, message: string, level: 'info' | 'warning' = 'warning'): Promise<boolean> {
  return (await showMessageBox({ title, message, level, buttons: ['Yes', 'No'] })) === yes
}
