// Text forms shared by the views.
import type { InstallProgress } from './api/records'

const byteUnits = ['B', 'kB', 'MB', 'GB'] as const

// Binary steps up to GB, one decimal below 10: 1536 -> "1.5 kB", 12582912 -> "12 MB", 2 TiB -> "2048 GB".
export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B'
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < byteUnits.length - 1) {
    value /= 1024
    unit += 1
  }
  const digits = value >= 10 || unit === 0 ? 0 : 1
  return `${value.toFixed(digits)} ${byteUnits[unit]}`
}

// "2026-01-02T03:04:05Z" -> "2026-01-02 03:04:05"
export function formatTimestamp(at: string): string {
  return at.replace('T', ' ').replace('Z', '')
}

// One figure for an install's progress wherever it shows: by bytes when the stage knows its size, else by files.
export function installPercent(progress: InstallProgress): number {
  if (progress.bytesTotal > 0) return Math.min(100, Math.round((progress.bytesDone / progress.bytesTotal) * 100))
  if (progress.filesTotal > 0) return Math.min(100, Math.round((progress.filesDone / progress.filesTotal) * 100))
  return progress.stage === 'done' ? 100 : 0
}

// Play time as the home page shows it: "59s", "10m", "1h 2m" (the unit letters in every language).
export function formatPlaytime(seconds: number): string {
  if (seconds < 60) return `${seconds}s`
  const minutes = Math.floor(seconds / 60)
  if (minutes < 60) return `${minutes}m`
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`
}
