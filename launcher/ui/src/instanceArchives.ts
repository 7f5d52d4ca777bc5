// Names and filters shared by the instance archive export and import.
import type { FileFilter } from './api/bridge'
import { translate } from './i18n'

// The file an export offers first: the name lowered, every run of other characters than a-z and 0-9 one "-", no
// "-" at either end, then the game version: "My World!" on 1.21.4 gives my-world-1.21.4.zip.
export function exportFileName(name: string, mcVersion: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '')
  return `${slug}-${mcVersion}.zip`
}

export function archiveFilter(): FileFilter {
  return { name: translate('instances.orvaneInstanceArchive'), extensions: ['zip'] }
}
