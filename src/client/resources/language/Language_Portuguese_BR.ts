<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Exibir regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicação de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Encerrar intercomunicação de voz</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Falha ao iniciar a intercomunicação de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproduzir áudio da câmera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Parar áudio da câmera</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Captura concluída</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Falha na captura</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vídeo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Exibir regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproduzir áudio da câmera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Parar áudio da câmera</translation>
    </message>
    <message>
        <source>抓图成功</source>
        <translation>Captura concluída</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Falha na captura</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Fluxo</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Placa</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Cancelar ampliação</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Controle PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Exibir regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Ocultar regras e resultados inteligentes de IA</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capturar</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Iniciar intercomunicação de voz</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Encerrar intercomunicação de voz</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Reproduzir áudio da câmera</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Parar áudio da câmera</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Dissuasão com um clique</translation>
    </message>
</context>
</TS>
