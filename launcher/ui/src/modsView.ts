// What the Mods view shows that is worth testing on its own: the content-kind tabs, how a download count reads
// and the install counter.
import type { ModsProgress } from './api/records'

export interface KindTab {
  id: string // The content-kind text the commands take.
  labelKey: string
  folder: string // As shown to the user.
  extensions: string[] // What the open dialog offers for local files.
}

// The first tab, and the one a view falls back to.
export const modTab: KindTab = { id: 'mod', labelKey: 'mods.mods', folder: 'mods/', extensions: ['jar'] }

export const kindTabs: KindTab[] = [
  modTab,
  { id: 'resourcepack', labelKey: 'mods.resourcePacks', folder: 'resourcepacks/', extensions: ['zip'] },
  { id: 'shader', labelKey: 'mods.shaders', folder: 'shaderpacks/', extensions: ['zip'] },
  { id: 'datapack', labelKey: 'mods.datapacks', folder: 'datapacks/', extensions: ['zip', 'jar'] },
]

type Translate = (key: string, values?: Record<string, string | number>) => string

// "2.5M downloads" from a million, "15k downloads" from a thousand, else the count itself.
export function downloadCountText(count: number, translate: Translate): string {
  if (count >= 1_000_000) return translate('mods.mDownloads', { value1: (count / 1_000_000).toFixed(1) })
  if (count >= 1_000) return translate('mods.kDownloads', { value1: (count / 1_000).toFixed(0) })
  return translate('mods.downloads', { count })
}

// "n/total" with n the file being fetched (never past the total); empty for a single file.
export function progressCounter(progress: ModsProgress): string {
  if (progress.total <= 1) return ''
  return `${Math.min(progress.done + 1, progress.total)}/${progress.total}`
}
