// The records that cross from the launcher to the page, in their JSON form: camelCase keys, null for an empty
// optional value, enumerated values as lowercase strings.

export type Loader = 'vanilla' | 'fabric' | 'quilt' | 'forge' | 'neoforge'
export type ServerSoftware = 'vanilla' | 'paper' | 'purpur' | 'fabric'
export type DownloadStatus = 'queued' | 'running' | 'done' | 'failed' | 'cancelled'
export type IssueSeverity = 'warning' | 'error'
export type Theme = 'system' | 'dark' | 'light'
export type UpdateChannel = 'stable' | 'experimental'
export type UpdateMode = 'manual' | 'notify' | 'auto'
export type GardenBlock = 'slate' | 'sand' | 'moss' | 'clay' | 'bloom'
export type Edition = 'tarrow' | 'prototype'
export type AnalysisKind = 'crashreport' | 'gamelog' | 'serverlog' | 'unknown'
export type Severity = 'info' | 'warning' | 'critical'
export type ServerState = 'installing' | 'starting' | 'running' | 'stopping' | 'stopped' | 'crashed'

export interface Instance {
  id: string
  name: string
  mcVersion: string
  loader: string // A `Loader` word, or the stored text of a row no loader reads as.
  loaderVersion: string | null
  memoryMb: number
  javaPath: string | null
  jvmArgs: string[]
  playtimeSeconds: number
  lastPlayedAt: string | null
  createdAt: string
  dir: string
  notes: string
  ready: boolean
  running: boolean
  runsElsewhere: boolean // Running, by another process (orvane-cmd, another launcher window).
  deleting?: boolean // A delete of it runs, here or in another process: it is no run.
  linkedTo?: string // Where the files are when the instance's folder is a link the player placed.
}

export interface CreatedInstance {
  instance: Instance
  needsInstall: boolean
}

export interface DeletedInstance {
  backupPath: string | null
  linkedTo: string | null // Set when only a link was moved: its files stay here.
}

export interface ArchiveSummary {
  path: string
  files: number
  bytes: number
}

export interface ArchiveManifest {
  format: number
  appVersion: string
  exportedAt: string
  name: string
  mcVersion: string
  loader: string
  loaderVersion: string | null
  memoryMb: number
  jvmArgs: string[]
  notes: string
}

export interface GameProcess {
  pid: number
  commandPreview: string
}

export interface McVersion {
  id: string
  versionType: string
  releaseTime: string | null
  installed: boolean
}

export interface LoaderBuild {
  loader: string
  version: string
  stable: boolean
}

export interface InstallSummary {
  versionId: string
  filesDownloaded: number
  bytes: number
  method: string
}

export interface DownloadTask {
  id: string
  kind: string
  label: string
  url: string
  dest: string
  expectedSha1: string | null
  bytesTotal: number | null
  bytesDone: number
  status: DownloadStatus
  error: string | null
  createdAt: string
  updatedAt: string
}

export interface InstalledMod {
  filename: string
  kind: string
  source: string
  projectId: string | null
  versionId: string | null
  versionNumber: string | null
  sha1: string | null
  verified: boolean
  enabled: boolean
  present: boolean
  installedAt: string | null
  size: number
}

export interface ModInstallReport {
  installed: InstalledMod[]
  skipped: string[]
  missing: string[]
}

export interface ModUpdate {
  filename: string
  projectId: string
  current: string | null
  latest: string
}

export interface SearchHit {
  projectId: string
  slug: string
  title: string
  description: string
  projectType: string
  iconUrl: string | null
  downloads: number
  follows: number
  versions: string[]
  categories: string[]
  author: string
}

export interface SearchPage {
  total: number
  offset: number
  hits: SearchHit[]
}

export interface ModpackInspection {
  name: string
  summary: string
  mcVersion: string
  loader: string
  loaderVersion: string | null
  source: string
  files: number
  overrides: number
}

export interface ModpackResult {
  instanceId: string
  name: string
  mcVersion: string
  loader: string
  loaderVersion: string | null
  files: number
  skipped: number
  overrides: number
  needsInstall: boolean
}

export interface Server {
  id: string
  name: string
  software: string
  mcVersion: string
  build: string | null
  port: number
  memoryMb: number
  installed: boolean
  eulaAccepted: boolean
  state: ServerState
  running: boolean
  runsElsewhere: boolean // Running, by another process (orvane-cmd, another launcher window), whose console is there.
  deleting?: boolean // A delete of it runs, here or in another process: it is no run.
}

export interface ServerInstallResult {
  build: string | null
  verified: boolean
  software: string
}

export interface EulaStatus {
  accepted: boolean
  url: string
}

export interface PlayerEntry {
  uuid: string
  name: string
  level: number | null
}

export interface Players {
  whitelist: PlayerEntry[]
  ops: PlayerEntry[]
  onlineMode: boolean
  running: boolean
}

export interface PropertyEntry {
  key: string
  value: string
}

export interface PropertyIssue {
  key: string
  message: string
  severity: IssueSeverity
}

export interface PropertiesView {
  entries: PropertyEntry[]
  issues: PropertyIssue[]
}

export interface PropertiesSaveResult extends PropertiesView {
  saved: boolean
}

export interface Settings {
  theme: Theme
  accent: string
  defaultMemoryMb: number
  downloadConcurrency: number
  javaPath: string | null
  showSnapshots: boolean
  offlineUsername: string
  aiEnabled: boolean
  aiEndpoint: string
  aiModel: string
  updateChannel: UpdateChannel
  updateMode: UpdateMode
  confirmDestructiveActions: boolean
  closeOnLaunch: boolean
}

export interface SettingsWarning {
  field: string
  message: string
}

export interface SettingsSaved {
  settings: Settings
  warnings: SettingsWarning[]
}

export interface HardwareInfo {
  os: string
  osVersion: string
  arch: string
  cpuBrand: string
  physicalCores: number
  logicalCores: number
  totalMemoryMb: number
  availableMemoryMb: number
  gpu: string | null
}

export interface JavaRuntime {
  path: string
  version: string
  major: number
  vendor: string
  arch: string
  source: string
}

export interface SystemInfo {
  appVersion: string
  dataDir: string
  schemaVersion: number
  hardware: HardwareInfo
  java: JavaRuntime[]
  recommendedMemoryMb: number
}

export interface ActivityEntry {
  id: number
  at: string
  level: string
  source: string
  message: string
  details: string | null
}

export type UpdateCheck =
  | { status: 'unconfigured' }
  | { status: 'up_to_date' }
  | { status: 'available'; version: string }

export interface UpdateHistoryEntry {
  id: number
  at: string
  fromVersion: string | null
  toVersion: string
  channel: string
  outcome: string
}

export interface UpdateDownloadProgress {
  received: number
  total: number | null
}

export interface DeviceCodeView {
  deviceCode: string
  userCode: string
  verificationUri: string
  expiresIn: number
  interval: number
  message: string
}

export interface AccountView {
  uuid: string
  name: string
  xuid: string | null
  persistent: boolean
  sessionActive: boolean
}

export interface BedrockFolder {
  name: string
  path: string
  source: string
  kind: string
}

export interface BedrockScan {
  supported: boolean
  installed: boolean
  detectionError: string | null
  folders: BedrockFolder[]
}

export interface World {
  version: number
  seed: number
  columns: GardenBlock[][]
}

export interface Garden {
  side: number
  maxHeight: number
  world: World
}

export interface InstalledEditions {
  tarrow: boolean
  prototype: boolean
}

export type Edit = { kind: 'place'; block: GardenBlock } | { kind: 'remove' }

export interface ModelInfo {
  name: string
  size: number | null
  parameterSize: string | null
  family: string | null
}

export interface AiStatus {
  available: boolean
  endpoint: string
  models: ModelInfo[]
  error: string | null
  hint: string | null
}

export interface Proposal {
  tool: string
  description: string
  argument: string
  summary: string
  mutating: boolean
  valid: boolean
  error: string | null
}

export interface ChatReply {
  conversationId: string
  model: string
  content: string
  proposals: Proposal[]
  tools: string[]
  cancelled: boolean
}

export interface ConversationSummary {
  id: string
  title: string
  model: string | null
  createdAt: string
  updatedAt: string
  messageCount: number
}

export interface ConversationMessage {
  id: number
  role: string
  content: string
  createdAt: string
}

export interface ConversationDetail {
  conversation: ConversationSummary
  messages: ConversationMessage[]
}

export interface ToolOutcome {
  actionId: number
  summary: string
  undoable: boolean
}

export interface ActionRecord {
  id: number
  at: string
  tool: string
  summary: string
  outcome: string
  undoable: boolean
}

export interface Evidence {
  lineNumber: number
  text: string
}

export interface Finding {
  code: string
  title: string
  detail: string
  severity: Severity
  suggestion: string | null
  evidence: Evidence[]
}

export interface Analysis {
  kind: AnalysisKind
  findings: Finding[]
  summary: string
  lineCount: number
  modList: string[]
  suspectedMods: string[]
  mcVersion: string | null
  javaVersion: string | null
}

// Event payloads.

export interface SystemDetails {
  hardware: HardwareInfo
  java: JavaRuntime[]
  recommendedMemoryMb: number
}

export interface InstallProgress {
  versionId: string
  stage: string
  label: string
  bytesDone: number
  bytesTotal: number
  filesDone: number
  filesTotal: number
}

export interface JavaProgress {
  major: number
  bytesDone: number
  bytesTotal: number
}

export interface ModsProgress {
  instanceId: string
  stage: string
  label: string
  done: number
  total: number
  bytesDone: number
  bytesTotal: number
}

export interface GameLogLine {
  instanceId: string
  line: string
  stream: 'stdout' | 'stderr'
}

export interface GameExited {
  instanceId: string
  code: number | null
  success: boolean
  seconds: number
}

export interface ServerLogLine {
  serverId: string
  line: string
  stream: 'stdout' | 'stderr'
}

export interface ServerStateEvent {
  serverId: string
  state: ServerState
  detail: string | null
  exitCode: number | null
}

export interface AiTokenEvent {
  conversationId: string
  token: string
}

export interface AiToolEvent {
  conversationId: string
  tool: string
  summary: string
}
