// Message lookup and the page's language: chosen at load from the stored choice, then the browser's languages,
// then English; kept in local storage under "orvane.locale" and never sent to the launcher.
import { ref } from 'vue'
import { findLanguage, type Language, type TextDirection } from './languages'
import { en } from './messages/en'
import { sectionTables, type LanguageTables } from './tables'

export const storageKey = 'orvane.locale'

export type Catalogue = Readonly<Record<string, LanguageTables>>

// English is part of the page: it is the fallback of every lookup. Any other language's tables are loaded before
// that language becomes current, so a draw never finds its table missing; the page does not carry all twenty.
const tableLoaders = import.meta.glob<Readonly<Record<string, LanguageTables>>>(['./messages/*.ts', '!./messages/en.ts'])
const catalogue: Record<string, LanguageTables> = { en }

async function loadTables(code: string): Promise<void> {
  if (catalogue[code]) return
  const load = tableLoaders[`./messages/${code}.ts`]
  // A language without a file reads English.
  const tables = load ? (await load())[code] : undefined
  if (tables) catalogue[code] = tables
}

export const currentLanguage = ref('en')

export type PlaceholderValues = Readonly<Record<string, string | number>>

// The language's section tables, its window table, its base table (English when it has none), then the
// English section and base tables. The English window table comes last of all: without it a language that
// lacks the window keys would show the bare keys on the window buttons.
export function lookupMessage(from: Catalogue, language: string, key: string): string {
  const english = from.en ?? en
  const tables = from[language]
  for (const section of sectionTables) {
    const text = tables?.sections[section]?.[key]
    if (text !== undefined) return text
  }
  const windowText = tables?.window[key]
  if (windowText !== undefined) return windowText
  const baseText = (tables ?? english).base[key]
  if (baseText !== undefined) return baseText
  for (const section of sectionTables) {
    const text = english.sections[section]?.[key]
    if (text !== undefined) return text
  }
  return english.base[key] ?? english.window[key] ?? key
}

// A value with the Latin letters, digits and signs written against it, and the Latin words and values next to it
// across one blank or a slash: "Java {major}", "{mb} MB", "{value1}k", "{done}/{total}". A full stop inside a word
// belongs to it (".mrpack", "1.21.4"); one at a word's end ends the sentence, and stays outside the run, on the
// sentence's side: "عندما يكون {setting}." keeps its full stop after the setting in reading order.
const leftToRightWord = String.raw`(?:[A-Za-z0-9.+%-]|\{[^{}]+\})*(?:[A-Za-z0-9+%-]|\{[^{}]+\})`
const leftToRightRun = new RegExp(`${leftToRightWord}(?:[ /]${leftToRightWord})*`, 'g')

// The placeholders whose values are left-to-right pieces: paths, folders, links, file names, commands, settings.
// In every language each is one left-to-right isolated run (U+2066 ... U+2069), whatever the sentence around it
// and whatever letters it holds: in Arabic "backups/servers/" would end with its slash on the sentence's side, and
// a folder named in Arabic letters would turn its path around in any language.
const leftToRightPieces: ReadonlySet<string> = new Set([
  'path', 'backupPath', 'backupFolder', 'entry', 'waitingFolder', 'overridesFolder', 'diskFolder', 'link',
  'linkTarget', 'mountPoint', 'filename', 'archive', 'index', 'command', 'prefix', 'stop', 'setting', 'folder',
  'modsFolder', 'configFolder', 'holders',
])

function filledValue(name: string, value: string | number): string {
  return leftToRightPieces.has(name) ? `\u2066${value}\u2069` : String(value)
}

// In right-to-left text each other value (a version, a size, a name) is an isolated run that takes its direction
// from its own first letter, so "2.3 GB" keeps its order. The run takes in the product name or unit written next
// to the value, else the bidirectional algorithm draws "Java 25" as "25 Java" and "3/10" as "10/3". Left-to-right
// text needs no marks but the pieces'.
export function fillPlaceholders(text: string, values: PlaceholderValues, direction: TextDirection): string {
  const fill = (part: string) =>
    Object.entries(values).reduce((filled, [name, value]) => filled.split(`{${name}}`).join(filledValue(name, value)), part)
  if (direction === 'ltr') return fill(text)
  return text.replace(leftToRightRun, (run) => {
    const filled = fill(run)
    // A piece alone is isolated once, as the piece it is.
    const alone = /^\{([^{}]+)\}$/.exec(run)?.[1]
    const onePiece = alone !== undefined && leftToRightPieces.has(alone) && values[alone] !== undefined
    return filled === run || onePiece ? filled : `\u2068${filled}\u2069`
  })
}

export function currentDirection(): TextDirection {
  return findLanguage(currentLanguage.value)?.dir ?? 'ltr'
}

// Reads the reactive language, so a template that calls it redraws when the language changes.
export function translate(key: string, values?: PlaceholderValues): string {
  const text = lookupMessage(catalogue, currentLanguage.value, key)
  if (!values) return text
  return fillPlaceholders(text, values, currentDirection())
}

export function chooseLanguage(stored: string | null, preferred: readonly string[]): Language {
  const fromStorage = stored === null ? undefined : findLanguage(stored)
  if (fromStorage) return fromStorage
  for (const tag of preferred) {
    const language = findLanguage(tag.split('-')[0]!.toLowerCase())
    if (language) return language
  }
  return findLanguage('en')!
}

function readStoredLanguage(): string | null {
  try {
    return window.localStorage.getItem(storageKey)
  } catch {
    return null
  }
}

function browserLanguages(): readonly string[] {
  const list = window.navigator.languages
  if (list && list.length > 0) return list
  return window.navigator.language ? [window.navigator.language] : []
}

function applyLanguage(language: Language): void {
  currentLanguage.value = language.code
  document.documentElement.lang = language.code
  document.documentElement.dir = language.dir
}

// Settles once the chosen language can be drawn; the page mounts after it.
export async function initializeLanguage(): Promise<void> {
  const language = chooseLanguage(readStoredLanguage(), browserLanguages())
  await loadTables(language.code)
  applyLanguage(language)
}

export async function setLanguage(code: string): Promise<void> {
  const language = findLanguage(code)
  if (!language) return
  await loadTables(language.code)
  applyLanguage(language)
  try {
    window.localStorage.setItem(storageKey, code)
  } catch {
    // Without storage the choice lasts until the page closes.
  }
}
