// What every translated table keeps from English: the same keys in the same tables, no empty text, the same
// placeholders, the same line and paragraph breaks (the confirmations go to native message boxes), and product
// names in Latin letters. scripts/check_messages.mjs runs these rules over every table of the page.
import { sectionTables, type LanguageTables } from './tables'

// Names that stay as they are in every language: wherever the English text has one, the translation has it too.
export const productNames = [
  'Orvane',
  'Voxmere',
  'Minecraft',
  'Microsoft',
  'Modrinth',
  'Mojang',
  'Java',
  'Temurin',
  'Ollama',
  'NeoForge',
  'Forge',
  'Fabric',
  'Quilt',
  'Paper',
  'Purpur',
  'Bedrock',
  'Windows',
  'WebView',
  'EULA',
  'JVM',
  'JDK',
  'JAR',
  'WASD',
  'server.properties',
  '.mcworld',
  '.mcpack',
  '.mcaddon',
] as const

interface Entry {
  table: string
  text: string
}

function entries(tables: LanguageTables): { found: Map<string, Entry>; twice: string[] } {
  const found = new Map<string, Entry>()
  const twice: string[] = []
  const add = (table: string, map: Readonly<Record<string, string>> | undefined) => {
    for (const [key, text] of Object.entries(map ?? {})) {
      if (found.has(key)) twice.push(`${key} is in both ${found.get(key)!.table} and ${table}`)
      else found.set(key, { table, text })
    }
  }
  add('base', tables.base)
  for (const section of sectionTables) add(section, tables.sections[section])
  add('window', tables.window)
  for (const section of Object.keys(tables.sections))
    if (!(sectionTables as readonly string[]).includes(section)) twice.push(`${section} is not a section table`)
  return { found, twice }
}

export function placeholdersOf(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([^{}]*)\}/g)].map((match) => match[1]!))].sort()
}

// A name counts where no Latin letter touches it: "Forge" is not in "Forget", but it is in "Forge和".
function hasName(text: string, name: string): boolean {
  const escaped = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
  return new RegExp(`(?<![A-Za-z])${escaped}(?![A-Za-z])`).test(text)
}

function occurrences(text: string, part: string): number {
  return text.split(part).length - 1
}

// Every way `tables` (language `code`) strays from `english`, one line each; none when it keeps every rule.
export function tableProblems(english: LanguageTables, code: string, tables: LanguageTables): string[] {
  const wanted = entries(english).found
  const { found, twice } = entries(tables)
  const problems = twice.map((problem) => `${code}: ${problem}`)
  for (const [key, { table, text: englishText }] of wanted) {
    const entry = found.get(key)
    if (!entry) {
      problems.push(`${code}: ${key} is missing`)
      continue
    }
    const { text } = entry
    if (entry.table !== table) problems.push(`${code}: ${key} is in the ${entry.table} table, English has it in ${table}`)
    if (text.trim() === '') problems.push(`${code}: ${key} is empty`)
    const want = placeholdersOf(englishText).join(', ')
    const have = placeholdersOf(text).join(', ')
    if (want !== have) problems.push(`${code}: ${key} has placeholders [${have}], English has [${want}]`)
    const breaks = (value: string) => [occurrences(value, '\n\n'), occurrences(value, '\n')]
    const [wantParagraphs, wantLines] = breaks(englishText)
    const [haveParagraphs, haveLines] = breaks(text)
    if (wantParagraphs !== haveParagraphs || wantLines !== haveLines)
      problems.push(`${code}: ${key} has ${haveParagraphs} paragraph and ${haveLines} line breaks, English ${wantParagraphs} and ${wantLines}`)
    for (const name of productNames)
      if (hasName(englishText, name) && !hasName(text, name)) problems.push(`${code}: ${key} does not write "${name}" as it is`)
  }
  for (const key of found.keys()) if (!wanted.has(key)) problems.push(`${code}: ${key} is not an English key`)
  return problems
}

// Every way the table files stray from the selector's languages: `files` maps each file's code to what it exports
// under that code (undefined when nothing).
export function catalogueProblems(
  english: LanguageTables,
  codes: readonly string[],
  files: ReadonlyMap<string, LanguageTables | undefined>,
): string[] {
  const problems: string[] = []
  for (const [code, tables] of files) {
    if (!codes.includes(code)) problems.push(`messages/${code}.ts is not a language of the selector`)
    else if (!tables) problems.push(`messages/${code}.ts does not export ${code}`)
    else if (code !== 'en') problems.push(...tableProblems(english, code, tables))
  }
  for (const code of codes) if (!files.has(code)) problems.push(`${code} has no table (messages/${code}.ts)`)
  return problems
}
