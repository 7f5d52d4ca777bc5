// Text forms shared by the views.
import type { InstallProgress } from './api/records'
import { translate } from './i18n'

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

// Play time as Home and the instance cards show it, with the units of the page's language: "59s", "10m", "1h 2m".
export function formatPlaytime(seconds: number): string {
  if (seconds < 60) return translate('common.playtimeSeconds', { seconds })
  const minutes = Math.floor(seconds / 60)
  if (minutes < 60) return translate('common.playtimeMinutes', { minutes })
  return translate('common.playtimeHoursMinutes', { hours: Math.floor(minutes / 60), minutes: minutes % 60 })
}

// The system line of the home page: "Debian GNU/Linux 12" rather than "Debian GNU/Linux Debian GNU/Linux 12" when
// the long version name already starts with the system's name.
export function systemLine(os: string, osVersion: string): string {
  return osVersion.startsWith(os) ? osVersion : `${os} ${osVersion}`.trim()
}

// One piece of a text cut for line breaking: `whole` pieces are names, hosts and file names short enough for any
// line, drawn unbroken; the others break as the line needs.
export interface TextPiece {
  text: string
  whole: boolean
  breakBefore: boolean
}

const longestWholePiece = 32
const tokenPunctuation = /[-./_:]/

// Cuts `text` so that a line breaks at blanks and after the slashes of an address or path, and breaks inside a
// piece only when the piece alone is longer than a line: "version_manifest_v2.json" and "piston-meta.mojang.com"
// stay whole. A piece with letters of other scripts follows the script's own line breaking.
export function breakPieces(text: string): TextPiece[] {
  const pieces: TextPiece[] = []
  for (const run of text.split(/(\s+)/)) {
    if (run === '') continue
    if (/^\s/.test(run) || !tokenPunctuation.test(run)) {
      pieces.push({ text: run, whole: false, breakBefore: false })
      continue
    }
    run.split(/(?<=\/)(?=[^/])/).forEach((part, index) => {
      const whole = part.length <= longestWholePiece && /^[\x21-\x7e]+$/.test(part)
      pieces.push({ text: part, whole, breakBefore: index > 0 })
    })
  }
  return pieces
}

// Letters of the scripts written right to left (the bidirectional types R and AL).
const rightToLeftLetter = /[\p{Script=Arabic}\p{Script=Hebrew}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Samaritan}\p{Script=Mandaic}\p{Script=Adlam}]/u
const letter = /\p{L}/u
const isolateOpenings = '\u2066\u2067\u2068'
const isolateClosing = '\u2069'

// The direction of a paragraph of `text` as the bidirectional algorithm finds it: that of its first letter (or
// direction mark) outside every isolate (U+2066 LRI, U+2067 RLI or U+2068 FSI to its U+2069 PDI); null when none
// decides, and the paragraph takes its container's. dir="auto" looks inside isolates too, so a translated sentence
// that opens with a name set into it would take the name's direction.
export function paragraphDirection(text: string): 'ltr' | 'rtl' | null {
  let depth = 0
  for (const character of text) {
    if (isolateOpenings.includes(character)) depth += 1
    else if (character === isolateClosing) depth = Math.max(0, depth - 1)
    else if (depth > 0) continue
    else if (character === '\u200f') return 'rtl'
    else if (character === '\u200e') return 'ltr'
    else if (letter.test(character)) return rightToLeftLetter.test(character) ? 'rtl' : 'ltr'
  }
  return null
}
