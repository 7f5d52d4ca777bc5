import { createApp } from 'vue'
import App from './App.vue'
import { initializeLanguage } from './i18n'
import './styles/main.css'
import { syncTheme } from './theme'

initializeLanguage()
syncTheme()
createApp(App).mount('#app')
