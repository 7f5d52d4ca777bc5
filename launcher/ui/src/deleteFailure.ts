// How the page words a failed delete of an instance or a server. The launcher sends a code and its values; the
// sentence comes from the message tables, and the launcher's technical text stays the detail.
import { IpcFailure, failureDetail, failureText, type FailureText } from './api/failure'
import { formatBytes } from './format'
import { translate } from './i18n'

function sized(bytes: string | undefined): string | null {
  const value = Number(bytes)
  return bytes === undefined || !Number.isFinite(value) ? null : formatBytes(value)
}

function worded(failure: IpcFailure, name: string): string | null {
  const values = failure.values ?? {}
  const shown = { name: values.name ?? name, backupFolder: values.backupFolder ?? '' }
  switch (failure.code) {
    case 'instance_running':
      return translate('common.deleteWhileGameRuns', { name })
    case 'server_running':
      return translate('common.deleteWhileServerRuns', { name })
    case 'backup_disk_full': {
      if (values.neededFiles !== undefined && values.freeFiles !== undefined)
        return translate('common.backupDiskOutOfFiles', { ...shown, neededFiles: values.neededFiles, freeFiles: values.freeFiles })
      const needed = sized(values.neededBytes)
      const free = sized(values.freeBytes)
      if (needed === null || free === null) return translate('common.backupDiskFullUnmeasured', shown)
      return translate('common.backupDiskFull', { ...shown, needed, free })
    }
    case 'backup_failed':
      return translate('common.backupFailed', shown)
    case 'backup_quota_exceeded':
      return translate('common.backupQuotaExceeded', shown)
    // The thing is off its list already: only the move of its files is left, so "Nothing was removed" would be wrong.
    case 'delete_unfinished':
      return translate('common.deleteUnfinished', { ...shown, waitingFolder: values.waitingFolder ?? '' })
    case 'backup_source_changed':
      return translate('common.backupSourceChanged', shown)
    case 'backup_disk_loses_files':
      return translate('common.backupDiskLosesFiles', { ...shown, diskFolder: values.diskFolder ?? values.backupFolder ?? '' })
    case 'backup_source_not_removable':
      return translate('common.backupSourceNotRemovable', { ...shown, entry: values.entry ?? '' })
    case 'backup_source_holds_mount':
      return translate('common.backupSourceHoldsMount', { ...shown, mountPoint: values.mountPoint ?? '' })
    case 'backup_source_is_mount_point':
      return translate('common.backupSourceIsMountPoint', shown)
    case 'backup_disk_holds_no_links':
      return translate('common.backupDiskHoldsNoLinks', { ...shown, link: values.link ?? '', linkTarget: values.linkTarget ?? '' })
    default:
      return null
  }
}

// `name` is the player's name for what was being deleted.
export function deleteFailureText(failure: unknown, name: string): FailureText {
  const message = failure instanceof IpcFailure ? worded(failure, name) : null
  if (message === null) return failureText(failure, name)
  const detail = failureDetail(failure as IpcFailure)
  return detail === undefined ? { message } : { message, detail }
}
